// scopeserver.exe on the simulator, reached over a plain Winsock connection as
// a SCPI client reaches it:
// - started with --sim --port 0, its first line names the port it bound;
// - *IDN? answers four comma-separated fields, :DIG;*OPC? answers 1 once the
//   capture is there;
// - :WAV:DATA? sends an IEEE 488.2 definite-length block of exactly the
//   points :WAV:PRE? announces, a real trace (not one repeated code), and the
//   LF after it: binary bytes go out untranslated;
// - no error is queued afterwards.
// The server runs from the program's working folder, which holds the DLLs.
//   server_smoke <path of scopeserver.exe>
// Exits non-zero, naming every failed check.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "check.h"

using scope::wintest::check;

namespace {

// The server as a child process whose standard output this program reads.
class ServerProcess {
public:
    explicit ServerProcess(const std::string &program) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE childOutput = nullptr;
        if (!CreatePipe(&output_, &childOutput, &inherit, 0)) {
            return;
        }
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = childOutput;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::string commandLine = "\"" + program + "\" --sim --port 0";
        started_ = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process_) != 0;
        // Only the child keeps the pipe's writing end: its exit ends our reads.
        CloseHandle(childOutput);
    }
    ~ServerProcess() {
        if (started_) {
            TerminateProcess(process_.hProcess, 0);
            WaitForSingleObject(process_.hProcess, INFINITE);
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
        if (output_ != nullptr) {
            CloseHandle(output_);
        }
    }
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    bool started() const { return started_; }

    // The first line of its output, without the line end; empty when it
    // ended before writing one.
    std::string firstLine() {
        std::string line;
        char c = 0;
        DWORD got = 0;
        while (ReadFile(output_, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
            line += c;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return line;
    }

private:
    HANDLE output_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

// The port that "... port N" names.
std::optional<unsigned short> portOf(const std::string &line) {
    const std::string marker = " port ";
    const std::size_t at = line.rfind(marker);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const long port = std::strtol(line.c_str() + at + marker.size(), nullptr, 10);
    if (port <= 0 || port > 65535) {
        return std::nullopt;
    }
    return static_cast<unsigned short>(port);
}

// One client connection, with reads that end after a deadline.
class Client {
public:
    explicit Client(unsigned short port) {
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (socket_ == INVALID_SOCKET) {
            return;
        }
        const DWORD readTimeoutMs = 20000;
        setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&readTimeoutMs),
                   sizeof readTimeoutMs);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            ::connect(socket_, reinterpret_cast<const sockaddr *>(&server), sizeof server) == 0;
    }
    ~Client() {
        if (socket_ != INVALID_SOCKET) {
            closesocket(socket_);
        }
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool connected() const { return connected_; }

    bool send(const std::string &text) {
        return ::send(socket_, text.data(), static_cast<int>(text.size()), 0) ==
               static_cast<int>(text.size());
    }

    // Exactly `count` bytes, or fewer when the connection ends or times out.
    std::string read(std::size_t count) {
        std::string bytes;
        while (bytes.size() < count) {
            if (buffered_.empty() && !fill()) {
                break;
            }
            const std::size_t take = std::min(count - bytes.size(), buffered_.size());
            bytes.append(buffered_, 0, take);
            buffered_.erase(0, take);
        }
        return bytes;
    }

    // The next line without its LF.
    std::string readLine() {
        std::string line;
        for (std::string c = read(1); c.size() == 1 && c[0] != '\n'; c = read(1)) {
            line += c;
        }
        return line;
    }

    std::string query(const std::string &command) {
        return send(command + "\n") ? readLine() : std::string{};
    }

private:
    bool fill() {
        char chunk[4096];
        const int got = ::recv(socket_, chunk, sizeof chunk, 0);
        if (got <= 0) {
            return false;
        }
        buffered_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    SOCKET socket_ = INVALID_SOCKET;
    bool connected_ = false;
    std::string buffered_;
};

std::vector<std::string> fieldsOf(const std::string &text) {
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The payload of a definite-length block `#<n><length><bytes>`; nullopt when
// the header is malformed or the bytes fall short.
std::optional<std::string> readBlock(Client &client) {
    if (client.read(1) != "#") {
        return std::nullopt;
    }
    const std::string digits = client.read(1);
    if (digits.size() != 1 || digits[0] < '1' || digits[0] > '9') {
        return std::nullopt;
    }
    const std::string length = client.read(static_cast<std::size_t>(digits[0] - '0'));
    if (length.empty() ||
        !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(std::strtoul(length.c_str(), nullptr, 10));
    std::string payload = client.read(size);
    if (payload.size() != size) {
        return std::nullopt;
    }
    return payload;
}

void checkSession(Client &client) {
    const std::vector<std::string> identity = fieldsOf(client.query("*IDN?"));
    check(identity.size() == 4 && !identity[0].empty() && !identity[1].empty(),
          "*IDN? answers manufacturer, model, serial and version");

    check(client.query(":DIG;*OPC?") == "1", ":DIG;*OPC? answers 1 after the capture");

    const std::vector<std::string> preamble = fieldsOf(client.query(":WAV:PRE?"));
    if (!check(preamble.size() == 10, ":WAV:PRE? answers ten fields")) {
        return;
    }
    const long format = std::strtol(preamble[0].c_str(), nullptr, 10);
    const long points = std::strtol(preamble[2].c_str(), nullptr, 10);
    check((format == 0 || format == 1) && points > 0, "the default format is binary, with points");

    if (!check(client.send(":WAV:DATA?\n"), ":WAV:DATA? is sent")) {
        return;
    }
    const std::optional<std::string> block = readBlock(client);
    if (!check(block.has_value(), ":WAV:DATA? answers a whole definite-length block")) {
        return;
    }
    check(block->size() == static_cast<std::size_t>(points * (format + 1)),
          "the block holds the points the preamble announces");
    check(std::any_of(block->begin(), block->end(), [&](char c) { return c != block->front(); }),
          "the block holds a trace, not one repeated code");
    check(client.read(1) == "\n", "an LF follows the block directly");

    check(client.query("SYST:ERR?").rfind("0,", 0) == 0, "no error is queued");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::printf("usage: server_smoke <scopeserver.exe>\n");
        return 2;
    }
    WSADATA winsock{};
    if (!check(WSAStartup(MAKEWORD(2, 2), &winsock) == 0, "Winsock starts")) {
        return scope::wintest::finish("server_smoke");
    }
    {
        ServerProcess server(argv[1]);
        if (check(server.started(), "scopeserver.exe starts")) {
            const std::string line = server.firstLine();
            std::printf("%s\n", line.c_str());
            const std::optional<unsigned short> port = portOf(line);
            if (check(port.has_value(), "its first line names the port it bound")) {
                Client client(*port);
                if (check(client.connected(), "a client connects to that port")) {
                    checkSession(client);
                }
            }
        }
    }
    WSACleanup();
    return scope::wintest::finish("server_smoke");
}
