// Helpers shared by the tests: fixture paths and throw-away folders.
#pragma once

#include <filesystem>
#include <string>

// A file or folder under tests/data.
std::filesystem::path TestDataPath(const std::string& relative);

// A fresh, empty folder that is removed with everything in it when the object dies.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    // Writes text (bytes as given) to a file below the folder, creating parent folders.
    std::filesystem::path Write(const std::string& relative, const std::string& text) const;

  private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);
