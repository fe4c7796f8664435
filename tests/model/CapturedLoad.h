#pragma once
// One LoadFile with its console captured, for the reader's tests.

#include <string>

#include <gtest/gtest.h>

#include "model/ObjLoader.h"

struct CapturedLoad {
    bool result = false;
    std::string output;
    objl::Loader loader;
};

inline CapturedLoad load(const std::string& path)
{
    CapturedLoad loaded;
    testing::internal::CaptureStdout();
    loaded.result = loaded.loader.LoadFile(path);
    loaded.output = testing::internal::GetCapturedStdout();
    return loaded;
}
