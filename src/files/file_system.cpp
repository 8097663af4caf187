// The operating system's side of the tool's files: what both systems share,
// the identity of files compared.
#include "files/file_system.h"

bool is_same_identity(const FileIdentity &a, const FileIdentity &b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

bool is_same_file(std::FILE *file, const std::string &path) {
  return file && is_same_identity(identity_of_system_file(system_file_of(file)),
                                  identity_of_path(path));
}

bool is_same_file(const std::string &path, const std::string &other_path) {
  return is_same_identity(identity_of_path(path), identity_of_path(other_path));
}

bool is_running_program(const std::string &path) {
  std::string program = running_program_path();
  return !program.empty() && is_same_file(path, program);
}
