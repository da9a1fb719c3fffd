#include "work_folder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr char kMarker[] = "KL_BENCH_WORK_FOLDER";

bool PlaceProgram(const fs::path& program, const fs::path& copy) {
  std::error_code error;
  fs::create_hard_link(program, copy, error);
  if (!error) return true;
  error.clear();
  fs::copy_file(program, copy, error);
  return !error;
}

}  // namespace

int RunFromWorkFolder(int argc, char** argv, const char* name) {
  if (std::getenv(kMarker) != nullptr) return -1;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  const fs::path folder =
      fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid()));
  fs::remove_all(folder, error);
  const fs::path copy = folder / program.filename();
  if (!fs::create_directories(folder, error) || !PlaceProgram(program, copy)) {
    std::fprintf(stderr, "cannot set up the work folder %s\n", folder.c_str());
    return 2;
  }
  setenv(kMarker, folder.c_str(), 1);
  const pid_t child = fork();
  if (child == 0) {
    argv[0] = const_cast<char*>(copy.c_str());
    execv(copy.c_str(), argv);
    _exit(127);
  }
  int status = 0;
  while (child > 0 && waitpid(child, &status, 0) < 0) {
  }
  if (std::getenv("KL_BENCH_KEEP_WORK") != nullptr) {
    std::printf("work folder kept: %s\n", folder.c_str());
  } else {
    fs::remove_all(folder, error);
  }
  (void)argc;
  if (child < 0) return 2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace bench
