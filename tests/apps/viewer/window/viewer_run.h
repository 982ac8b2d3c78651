#pragma once
// Runs scopeview on the simulator under the test's display: with a script
// of actions, and, for the tests that drive it with the mouse and keys, with
// its stdin and stdout on pipes, so that the test's input comes where the
// script awaits it. The screenshots it takes are loaded with the screen's
// place in them, as the viewer prints it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/apps/viewer/pixels.h"

namespace viewer::testing {

struct Shot {
    Picture picture;
    demo::Box screen;
};

// Where the viewer says its widgets lie ("where"), in the window's
// coordinates (above its top, negative, when the panel has scrolled them
// out of sight), and what has the focus.
struct Layout {
    double originX = 0, originY = 0;  // the widgets' offset in the window's surface
    demo::Box area{}, panel{}, level{}, ch1Position{};
    demo::Box screen{};  // the graticule, in the drawing area
    int scrolled = 0, scrollable = 0;
    std::string focus;
    std::string selection;  // "0-7 of '+0.00 V'" when a text has the focus
};

struct ViewerRun {
    int status = -1;
    std::string output;                          // stdout, then stderr
    std::string errors;                          // stderr alone
    std::map<std::string, Shot> shots;           // by file name
    std::vector<Layout> layouts;                 // each "where", in order
    std::map<std::string, std::string> printed;  // "print=NAME": the last value of each
};

inline std::filesystem::path workdir() {
    const std::filesystem::path folder = SCREEN_WORKDIR;
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::optional<Layout> parseLayout(const std::string &line) {
    static const std::regex pattern(
        R"(layout: origin (-?\d+),(-?\d+); area (\d+),(\d+) (\d+)x(\d+); panel (\d+),(\d+) (\d+)x(\d+); scrolled (\d+) of (-?\d+); level (-?\d+),(-?\d+) (\d+)x(\d+); ch1-pos (-?\d+),(-?\d+) (\d+)x(\d+); screen (\d+),(\d+) (\d+)x(\d+); focus (\S+)(?: selection (.*))?)");
    std::smatch m;
    if (!std::regex_search(line, m, pattern)) return std::nullopt;
    const auto number = [&](std::size_t i) { return std::stod(m[i].str()); };
    const auto box = [&](std::size_t i) {
        return demo::Box{number(i), number(i + 1), number(i + 2), number(i + 3)};
    };
    Layout layout;
    layout.originX = number(1);
    layout.originY = number(2);
    layout.area = box(3);
    layout.panel = box(7);
    layout.scrolled = std::stoi(m[11].str());
    layout.scrollable = std::stoi(m[12].str());
    layout.level = box(13);
    layout.ch1Position = box(17);
    layout.screen = box(21);
    layout.focus = m[25].str();
    layout.selection = m[26].str();
    return layout;
}

// What the viewer printed, gathered once it has quit.
inline void gather(ViewerRun &run, const std::filesystem::path &folder,
                   const std::filesystem::path &errors) {
    std::ifstream errorFile(errors);
    run.errors.assign(std::istreambuf_iterator<char>(errorFile), std::istreambuf_iterator<char>());
    run.output += run.errors;
    const std::regex line(
        R"(shot (\S+): saved, window \d+x\d+, screen at (\d+),(\d+) size (\d+)x(\d+))");
    for (std::sregex_iterator it(run.output.begin(), run.output.end(), line), end; it != end;
         ++it) {
        const std::smatch &m = *it;
        run.shots.emplace(
            m[1].str(), Shot{Picture::fromPng((folder / m[1].str()).string()),
                             {std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5])}});
    }
    std::istringstream lines(run.output);
    for (std::string text; std::getline(lines, text);)
        if (const std::optional<Layout> layout = parseLayout(text)) run.layouts.push_back(*layout);
    const std::regex printed(R"(^([a-z0-9-]+)=(.*)$)", std::regex::multiline);
    for (std::sregex_iterator it(run.output.begin(), run.output.end(), printed), end; it != end;
         ++it)
        run.printed[(*it)[1].str()] = (*it)[2].str();
}

inline std::string viewerCommand(const std::filesystem::path &folder, const std::string &options,
                                 const std::string &script, const std::filesystem::path &errors) {
    return std::string("cd '") + folder.string() + "' && exec '" + SCOPEVIEW +
           "' --sim --unpaced --out . " + options +
           (script.empty() ? std::string() : " --actions '" + script + "'") + " 2>'" +
           errors.string() + "'";
}

// Runs the viewer with the options and the script (if any) to its end.
inline ViewerRun runViewer(const std::string &options, const std::string &script) {
    const std::filesystem::path folder = workdir();
    const std::filesystem::path errors = folder / "stderr.txt";
    ViewerRun run;
    std::FILE *pipe = popen(viewerCommand(folder, options, script, errors).c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    run.status = pclose(pipe);
    gather(run, folder, errors);
    return run;
}

// Runs the viewer with a script that awaits input: at each "await", `act`
// gets the number of the await (from 0) and the last layout printed, and
// gives its input; the script then goes on.
inline ViewerRun runInteractive(const std::string &options, const std::string &script,
                                const std::function<void(int, const Layout &)> &act) {
    const std::filesystem::path folder = workdir();
    const std::filesystem::path errors = folder / "stderr-interactive.txt";
    ViewerRun run;
    int toViewer[2], fromViewer[2];
    if (pipe(toViewer) != 0 || pipe(fromViewer) != 0) return run;
    const std::string command = viewerCommand(folder, options, script, errors);
    const pid_t child = fork();
    if (child == 0) {
        dup2(toViewer[0], 0);
        dup2(fromViewer[1], 1);
        for (const int fd : {toViewer[0], toViewer[1], fromViewer[0], fromViewer[1]}) close(fd);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(toViewer[0]);
    close(fromViewer[1]);
    std::FILE *output = fdopen(fromViewer[0], "r");
    char buffer[1024];
    int awaits = 0;
    Layout last;
    while (output && std::fgets(buffer, sizeof buffer, output)) {
        const std::string line = buffer;
        run.output += line;
        if (const std::optional<Layout> layout = parseLayout(line)) last = *layout;
        if (line.starts_with("awaiting input")) {
            act(awaits++, last);
            const char go = '\n';
            if (write(toViewer[1], &go, 1) != 1) break;
        }
    }
    close(toViewer[1]);
    if (output) std::fclose(output);
    waitpid(child, &run.status, 0);
    gather(run, folder, errors);
    return run;
}

inline const Shot &shot(const ViewerRun &run, const std::string &name) {
    static const Shot missing{Picture(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)),
                              {0, 0, 1, 1}};
    const auto found = run.shots.find(name);
    EXPECT_NE(found, run.shots.end()) << name << " not taken; the viewer said:\n" << run.output;
    return found == run.shots.end() ? missing : found->second;
}

}  // namespace viewer::testing
