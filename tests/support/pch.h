// Headers every test program compiles once (precompiled): GoogleTest's
// dominate the tests' build time.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
