// SPDX-License-Identifier: GPL-3.0-or-later
// A Mosquitto broker of the test's own: /usr/sbin/mosquitto on 127.0.0.1 at a free port, with a
// configuration the test writes into its folder (sessions and retained messages kept on disk
// there, so that a restart keeps them), started and stopped (or killed, or restarted at the same
// port) by the test. Optionally with TLS (a CA, a server certificate for 127.0.0.1 and a client
// certificate, all made at test time with openssl: no key is ever committed) and a password
// file (made with mosquitto_passwd).
//
// A test that cannot have one skips: `if (!broker.start()) GTEST_SKIP() << broker.failure();`.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

class MosquittoBroker
{
public:
    struct Tls
    {
        std::filesystem::path ca;          // the CA certificate clients trust
        std::filesystem::path clientCert;  // a client certificate the CA signed, and its key
        std::filesystem::path clientKey;
    };

    // The broker's files go into `folder` (the test's own).
    explicit MosquittoBroker(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~MosquittoBroker() { stop(); }
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Before start(): TLS on the listener (certificates made now), and a password file with
    // one user; anonymous clients are then refused.
    bool enableTls()
    {
        const auto dir = folder_ / "tls";
        std::filesystem::create_directories(dir);
        tls_.ca = dir / "ca.crt";
        tls_.clientCert = dir / "client.crt";
        tls_.clientKey = dir / "client.key";
        const std::string d = dir.string();
        const std::string quiet = " >>" + d + "/openssl.log 2>&1";
        const std::vector<std::string> steps = {
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=qev-test-ca -keyout " + d +
                "/ca.key -out " + d + "/ca.crt",
            "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d +
                "/server.key -out " + d + "/server.csr",
            "printf 'subjectAltName=IP:127.0.0.1\\n' > " + d + "/server.ext",
            "openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.crt -CAkey " + d +
                "/ca.key -CAcreateserial -days 2 -extfile " + d + "/server.ext -out " + d +
                "/server.crt",
            "openssl req -newkey rsa:2048 -nodes -subj /CN=qev-client -keyout " + d +
                "/client.key -out " + d + "/client.csr",
            "openssl x509 -req -in " + d + "/client.csr -CA " + d + "/ca.crt -CAkey " + d +
                "/ca.key -CAcreateserial -days 2 -out " + d + "/client.crt",
        };
        for (const auto& step : steps)
            if (std::system((step + quiet).c_str()) != 0) {
                failure_ = "openssl failed: " + step;
                return false;
            }
        useTls_ = true;
        return true;
    }
    bool addUser(const std::string& user, const std::string& password)
    {
        const auto file = folder_ / "passwords";
        const std::string command =
            "mosquitto_passwd -b " + std::string(std::filesystem::exists(file) ? "" : "-c ") +
            file.string() + " '" + user + "' '" + password + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            failure_ = "mosquitto_passwd failed";
            return false;
        }
        passwords_ = file;
        return true;
    }

    // Starts the broker at a free port (the same port again after stop or kill); false, with
    // the reason in failure(), when it cannot run here.
    bool start()
    {
        if (pid_ > 0) return true;
        if (::access(program, X_OK) != 0) {
            failure_ = std::string("mosquitto cannot be started: ") + program + " is not installed";
            return false;
        }
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (port_ == 0 || attempt > 0) port_ = freePort();
            writeConfiguration();
            const pid_t child = ::fork();
            if (child == 0) {
                ::setpgid(0, 0);
                const std::string log = (folder_ / "mosquitto.log").string();
                const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
                if (out >= 0) {
                    ::dup2(out, 1);
                    ::dup2(out, 2);
                }
                const std::string config = (folder_ / "mosquitto.conf").string();
                ::execl(program, program, "-c", config.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            pid_ = child;
            if (waitForPort()) return true;
            stop();
            if (restarting_) break;  // the same port is needed: no other
        }
        failure_ = "mosquitto cannot be started (see " + (folder_ / "mosquitto.log").string() + ")";
        return false;
    }

    // SIGTERM and wait: the broker saves its sessions and retained messages first.
    void stop()
    {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    // Starts again at the same port, keeping what it saved.
    bool restart()
    {
        stop();
        restarting_ = true;
        const bool started = start();
        restarting_ = false;
        return started;
    }

    int port() const { return port_; }
    bool running() const { return pid_ > 0; }
    const std::string& failure() const { return failure_; }
    const Tls& tls() const { return tls_; }
    std::string url(const std::string& prefix = "qev") const
    {
        return std::string(useTls_ ? "mqtts" : "mqtt") + "://127.0.0.1:" + std::to_string(port_) +
               "/" + prefix;
    }

    static constexpr const char* program = "/usr/sbin/mosquitto";

private:
    static int freePort()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t size = sizeof address;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        ::close(fd);
        return port;
    }

    bool waitForPort()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(port_));
            const bool up =
                ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            ::close(fd);
            if (up) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void writeConfiguration()
    {
        std::ofstream out(folder_ / "mosquitto.conf");
        // Run as the test's own user (as root it would switch to "mosquitto", which may not
        // read the test's folder).
        if (const passwd* user = ::getpwuid(::geteuid())) out << "user " << user->pw_name << "\n";
        out << "listener " << port_ << " 127.0.0.1\n";
        out << "persistence true\npersistence_location " << folder_.string() << "/\n";
        out << "autosave_interval 1\n";
        out << "log_type error\nlog_type warning\nlog_type notice\n";
        out << "max_queued_messages 100000\n";
        if (useTls_) {
            const auto dir = folder_ / "tls";
            out << "cafile " << (dir / "ca.crt").string() << "\n";
            out << "certfile " << (dir / "server.crt").string() << "\n";
            out << "keyfile " << (dir / "server.key").string() << "\n";
            out << "require_certificate false\n";
        }
        if (!passwords_.empty())
            out << "allow_anonymous false\npassword_file " << passwords_.string() << "\n";
        else
            out << "allow_anonymous true\n";
    }

    std::filesystem::path folder_;
    std::filesystem::path passwords_;
    Tls tls_;
    bool useTls_ = false;
    int port_ = 0;
    pid_t pid_ = -1;
    bool restarting_ = false;
    std::string failure_;
};
