// stickerhost-e2e-check: runs one end-to-end script through stickerhost and checks its output
// against NAME.expected (format in docs/stickerhost.md).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_expect.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The status of a run that was stopped at the deadline is normally 137, that is 128 + 9 for
// SIGKILL, so timedOut is what tells it from a program that ended by itself.
struct Result {
  std::string out, err;
  int status = -1;  // exit status, or 128 + signal
  bool timedOut = false;
};

// Throws when the file cannot be opened. main turns that into exit status 2, which keeps an
// unreadable script or expectation file apart from a failed check, which gives 1.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs `argv` with standard input from /dev/null, collecting both outputs; kills it after
// `timeoutSeconds`.
Result RunProgram(const std::vector<std::string>& args, double timeoutSeconds) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  // File actions run in the order they were added, so the pipe ends are closed only after they
  // have been duplicated onto 1 and 2.
  for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  std::vector<char*> argv;
  // posix_spawn wants pointers to non-const char. They point into `args`, which outlives the call,
  // and the list must end with a null pointer.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // Takes the program as a path, without a search through PATH, and returns the error number
  // itself, which is why strerror gets `spawned` and not errno.
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to drop its copies of the write ends. While one stays open, read never reports
  // the end of the output and the loop below would run until the deadline.
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    throw std::runtime_error("cannot run " + args[0] + ": " + std::strerror(spawned));
  }

  Result result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  // fds[i] and sinks[i] belong together. Both pipes are drained in one loop, since a child blocked
  // on a full pipe for one output would never finish the other.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0) {
    // Worked out anew on each pass, so output that keeps coming cannot push the deadline back. The
    // cast cuts off fractions: less than a whole millisecond left counts as expired.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      result.timedOut = true;
      break;
    }
    // A failed poll, for example one interrupted by a signal, is tried again with the time still
    // left. When it times out, no revents are set, both pipes are skipped and the next pass sees
    // the deadline.
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP may come without POLLIN, and the pipe must still be read then, because only a read
      // that returns 0 retires it.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll ignores entries with a negative descriptor, so the other pipe can go on alone. The
        // -1 also keeps the cleanup below from closing this one twice.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Descriptors are left over only when the loop ended at the deadline.
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

int Usage() {
  std::cerr << "usage: stickerhost-e2e-check [--timeout SECONDS] [--host-option OPTION]... "
               "STICKERHOST SCRIPT EXPECTED SOURCE_DIR\n"
               "Runs SCRIPT with the options of its \"#! OPTIONS\" first line (${SOURCE} the\n"
               "source folder, ${SAMPLES} its samples/ folder) and each OPTION, and checks the\n"
               "output against EXPECTED.\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  double timeout = 120;
  std::vector<std::string> hostOptions;
  // Options are taken from the front in pairs of name and value, so they must come before the four
  // plain arguments.
  while (args.size() >= 2 && (args[0] == "--timeout" || args[0] == "--host-option")) {
    if (args[0] == "--timeout")
      timeout = std::atof(args[1].c_str());
    else
      hostOptions.push_back(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  // atof gives 0 for text that is no number, so "--timeout abc" ends here too.
  if (args.size() != 4 || timeout <= 0) return Usage();
  const std::string& host = args[0];
  fs::path script = args[1], expectedFile = args[2], source = args[3];
  try {
    std::map<std::string, std::string> variables = {{"SOURCE", source.string()},
                                                    {"SAMPLES", (source / "samples").string()}};
    std::vector<std::string> command = {host};
    // ScriptOptions returns strings of its own, so the file's text, a temporary, may go before the
    // loop body runs.
    for (std::string& option : sp::host::ScriptOptions(ReadFile(script), variables)) {
      command.push_back(std::move(option));
    }
    for (const std::string& option : hostOptions) command.push_back(option);
    command.push_back("--script");
    command.push_back(script.string());
    sp::host::Expectations expected = sp::host::ParseExpectations(ReadFile(expectedFile));

    Result result = RunProgram(command, timeout);
    std::vector<std::string> lines = sp::host::SplitLines(result.out);
    // Output cut off by the kill is not compared: the timeout itself is the reason reported.
    std::optional<std::string> mismatch =
        result.timedOut
            ? std::optional<std::string>("killed after " + std::to_string(timeout) + " s")
            : sp::host::FindMismatch(expected, lines, result.status);
    if (!mismatch) {
      std::cout << "ok: " << script.filename().string() << ", " << expected.lines.size()
                << " expected lines in " << lines.size() << " output lines\n";
      return 0;
    }
    std::cout << "FAILED: " << script.filename().string() << ": " << *mismatch << "\n";
    std::cout << "command:";
    for (const std::string& word : command) std::cout << ' ' << word;
    std::cout << "\nexit status: " << result.status << "\n--- output ---\n" << result.out;
    if (!result.err.empty()) std::cout << "--- standard error ---\n" << result.err;
    std::cout << "--- end ---\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "stickerhost-e2e-check: " << e.what() << "\n";
    return 2;
  }
}
