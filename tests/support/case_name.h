// Names each instance of a table-driven test after its case's name member,
// and prints a case as its name where a failure shows it.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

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

template <class Case>
concept NamedCase = requires(const Case& c) {
    std::string_view(c.name);
};

// Found through the case's namespace: a table in a namespace of its own
// (an unnamed one) takes it in with using test::PrintTo.
template <NamedCase Case> void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

} // namespace vantrel::test
