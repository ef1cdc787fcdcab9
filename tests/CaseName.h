// Names for the tests of a table, made of plain ASCII words, so that ctest,
// --gtest_filter and --rerun-failed find a test by the same name on every
// build.
#pragma once

#include <gtest/gtest.h>

#include <string>

// For a table whose cases carry a `name` of letters and digits.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

// For a table of element counts: N0, N1, ...
struct ElementCountName {
    std::string operator()(const ::testing::TestParamInfo<int>& info) const {
        std::string name = "N";
        name += std::to_string(info.param);
        return name;
    }
};
