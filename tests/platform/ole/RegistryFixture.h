// A registry file in a private folder made the process's registry for one
// test's duration (cases may run in parallel processes, so none shares the
// file the test runner names); and small text files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "TestSupport.h"

using pixtest::TempDir;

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
        std::filesystem::create_directories((dir / "sub"));
        setenv("PIXMORA_REGISTRY", registry.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) setenv("PIXMORA_REGISTRY", saved_.c_str(), 1);
        else unsetenv("PIXMORA_REGISTRY");
    }
    TempDir dir;
    std::string registry = (dir / "sub/registry");

private:
    std::string saved_;
    bool hadOld_ = false;
};
