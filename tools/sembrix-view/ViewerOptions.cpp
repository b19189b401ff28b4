#include "tools/sembrix-view/ViewerOptions.h"

namespace sembrixview {

std::string HelpText() {
    return R"(usage: sembrix-view [options]

Shows 1, 4 or 9 live views of cameras and recorder channels. Without views on the command
line it shows the views of the last run (their passwords are asked for again).

  --camera [USER[:PASSWORD]@]ADDRESS[:PORT][/CHANNEL]
        a camera view (port 554; CHANNEL: a stream name, default the first)
  --recorder [USER[:PASSWORD]@]ADDRESS[:PORT]/N[/sub][/playback]
        channel N of a recorder: its main stream, its sub stream, or its recorded video
        of the last hour (with pause, speed and position)
  --grid 1|4|9          the number of views (default: room for the views given)
  --media-dir DIR       where snapshots and records go ($XDG_DATA_HOME/sembrix-view)
  --settings FILE       the remembered views ($XDG_CONFIG_HOME/sembrix-view/views.json)
  --no-remember         do not remember the views of this run
  --version             print the version
  -h, --help            print this help

The user is "admin" unless given; write "@" and ":" in a user or password as %40 and %3A.
A password on the command line is visible to other users of this computer: leave it out
and enter it in the view's Setup dialog instead. Passwords are never written to a file.
Examples:
  sembrix-view --camera admin:secret@192.168.1.20 --camera 192.168.1.21/stream2
  sembrix-view --grid 9 --recorder admin@192.168.1.30/0 --recorder admin@192.168.1.30/1/playback
)";
}

OptionsResult ParseOptions(const std::vector<std::string>& args) {
    OptionsResult result;
    ViewerOptions& options = result.options;
    auto fail = [&](const std::string& why) {
        result.error = why + " (sembrix-view --help lists the options)";
        return result;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inline_value;
        if (const size_t equals = name.find('=');
            name.rfind("--", 0) == 0 && equals != std::string::npos) {
            inline_value = name.substr(equals + 1);
            name.resize(equals);
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inline_value) return inline_value;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        if (name == "-h" || name == "--help") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else if (name == "--no-remember") {
            options.remember = false;
        } else if (name == "--camera" || name == "--recorder") {
            const auto text = value();
            if (!text) return fail(name + " needs a source");
            const SourceResult parsed =
                ParseViewSource(*text, name == "--camera" ? ViewSource::Kind::kCamera
                                                          : ViewSource::Kind::kRecorder);
            if (!parsed.source) return fail(name + " " + parsed.error);
            options.views.push_back(*parsed.source);
        } else if (name == "--grid") {
            const auto text = value();
            if (!text || (*text != "1" && *text != "4" && *text != "9"))
                return fail("--grid takes 1, 4 or 9");
            options.grid = std::stoi(*text);
        } else if (name == "--media-dir" || name == "--settings") {
            const auto text = value();
            if (!text || text->empty()) return fail(name + " needs a path");
            (name == "--media-dir" ? options.media_dir : options.settings) = *text;
        } else {
            return fail("unknown option \"" + args[i] + "\"");
        }
    }
    if (options.views.size() > 9) return fail("at most 9 views fit the grid");
    if (options.grid && static_cast<size_t>(*options.grid) < options.views.size())
        return fail("--grid " + std::to_string(*options.grid) + " has no room for " +
                    std::to_string(options.views.size()) + " views");
    return result;
}

}  // namespace sembrixview
