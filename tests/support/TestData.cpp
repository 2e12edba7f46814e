/*
 * Gives tests their fixture paths, plain byte-for-byte file access and a temporary folder whose
 * lifetime follows its TempDir object.
 */
#include "support/TestData.h"

#include <unistd.h>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

std::filesystem::path TestDataPath(const std::string& relative) {
    return std::filesystem::path(TVO_TEST_DATA_DIR) / relative;
}

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    std::random_device random;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "tarvelo-test-" << ::getpid() << "-" << counter++ << "-" << random();
        std::filesystem::path candidate = base / name.str();
        // create_directory returns false when the folder already exists, so a name clash leads to
        // another attempt with a new counter and random number, and a folder someone else made is
        // never adopted.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Restores the owner's rights on the folder first, since a test may have taken them away and
    // removal would then fail. The error_code overloads keep filesystem errors from throwing out
    // of the destructor.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& text) const {
    std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
