/*
 * Builds the command line for the live video server and hands it to ServerScript, which starts it
 * and reads back the port.
 */
#include "StreamPeers.h"

namespace sdktest {

GstMediaServer::GstMediaServer(const std::string& user, const std::string& password,
                               const std::vector<std::string>& mounts)
    : m_script(
          [&] {
              std::vector<std::string> args{SDK_TEST_PYTHON, SDK_TEST_GST_MEDIA_SERVER,
                                            "--user",        user,
                                            "--password",    password,
                                            "--port",        "0"};
              // Each mount gets its own "--mount" flag, so two mounts add four arguments; an empty
              // list adds none.
              for (const auto& mount : mounts) {
                  args.push_back("--mount");
                  args.push_back(mount);
              }
              return args;
          }(),
          "python3-gi, gir1.2-gst-rtsp-server-1.0 and the x264 / x265 plug-ins") {}

}  // namespace sdktest
