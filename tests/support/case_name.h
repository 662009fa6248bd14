// Names each instance of a table-driven test after its case's name member.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace vantrel::test {

struct CaseName {
    // gtest takes letters and digits only.
    template <class Case> std::string operator()(const testing::TestParamInfo<Case>& info) const {
        std::string name;
        for (const char* c = info.param.name; *c != '\0'; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c))) {
                name += *c;
            }
        }
        return name;
    }
};

} // namespace vantrel::test
