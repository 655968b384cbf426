#include "plain_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <system_error>

TempDir::TempDir() {
    const std::string made = makeTempFolder();
    if (made.empty()) {
        ADD_FAILURE() << "cannot create a temporary folder in "
                      << std::filesystem::temp_directory_path().string();
        return;
    }
    // Resolve symbolic links so paths compare equal to what the code sees.
    path_ = std::filesystem::canonical(std::filesystem::u8path(made));
}

TempDir::~TempDir() {
    if (path_.empty()) {
        return;
    }
    std::error_code failed;
    std::filesystem::remove_all(path_, failed);
    if (!failed) {
        return;
    }
    // A test made a folder read-only: give every folder back its owner's
    // rights, then remove the tree again.
    namespace fs = std::filesystem;
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

void writeFileBytes(const std::string &fileName, const std::string &bytes) {
    const std::filesystem::path file = std::filesystem::u8path(fileName);
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        ADD_FAILURE() << "cannot write " << fileName;
    }
}

PathOverride::PathOverride(const std::string &path) {
    saved_ = environmentValue("PATH");
    setEnvironmentValue("PATH", path);
}

PathOverride::~PathOverride() {
    setEnvironmentValue("PATH", saved_);
}
