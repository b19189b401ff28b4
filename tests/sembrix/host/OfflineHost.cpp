// A host program built against the installed library alone, without a network: the plain
// functions, a player constructed by the host, and a window of the host's own making that
// the library accepts. Exits 0 when every check holds.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/platform/PostTarget.h"
#include "sembrix/RealPlayer.h"
#include "sembrix/RecordFileNaming.h"

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "offline host: %s\n", what);
        ++g_failures;
    }
}

class HostWindow : public platform::PostTarget {
public:
    bool Post(platform::WindowMessage message) override {
        ++posted;
        last = message.message;
        return true;
    }
    int posted = 0;
    uint32_t last = 0;
};

}  // namespace

int main() {
    Check(FormatRecType(0).Str() == "Manual", "FormatRecType(0)");
    Check(FormatRecType(7).Str() == "Sched", "FormatRecType(7)");

    char root[] = "/tmp/sembrix-host-root.XXXXXX";
    Check(::mkdtemp(root) != nullptr, "a temporary root");
    const std::string path = FormatNewFile(root, "10.0.0.1-Gate", "a/b", 4).Str();
    Check(path.rfind(std::string(root) + "/manual_record/", 0) == 0, "record under the root");
    Check(path.find("/10.0.0.1-Gate/a-b/") != std::string::npos, "device and channel folders");
    Check(path.size() > 10 && path.compare(path.size() - 10, 10, "-Alarm.mp4") == 0,
          "alarm file name");
    struct stat info {};
    const std::string folder = path.substr(0, path.rfind('/'));
    Check(::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode), "folders created");
    std::system(("rm -rf '" + std::string(root) + "'").c_str());

    Check(CPlayer::ConvertSpeed(2.0) != CPlayer::ConvertSpeed(1.0), "speed codes");
    {
        HostWindow window;
        CRealPlayer player;
        player.SetAssistWndHandle(&window);
        Check(player.GetChannelCount() == 0, "no channels before a login");
        Check(player.IsStreaming() == 0, "not streaming");
        Check(player.GetChannel(5).IsEmpty(), "no channel by index before a login");
        Check(player.IsRecording() == 0 && player.StopRecord() == 0, "no record");
    }
    if (g_failures == 0) std::puts("offline host: ok");
    return g_failures == 0 ? 0 : 1;
}
