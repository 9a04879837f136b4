// Names for the cases of a table of test cases: a case's `title` with every
// character that a test name cannot hold replaced by '_'.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct TitleAsTestName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& info) const {
        std::string name;
        for (const char* p = info.param.title; *p; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    }
};
