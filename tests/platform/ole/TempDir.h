// A private folder for one test, removed afterwards, and a registry file in it
// made the process's registry for the test's duration (cases may run in
// parallel processes, so none shares the file the test runner names).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pixmora-ole-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("PIXMORA_REGISTRY")) saved_ = old, hadOld_ = true;
        std::filesystem::create_directories(dir.file("sub"));
        setenv("PIXMORA_REGISTRY", registry.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) setenv("PIXMORA_REGISTRY", saved_.c_str(), 1);
        else unsetenv("PIXMORA_REGISTRY");
    }
    TempDir dir;
    std::string registry = dir.file("sub/registry");

private:
    std::string saved_;
    bool hadOld_ = false;
};
