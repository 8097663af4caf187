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
