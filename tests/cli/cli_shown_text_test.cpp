// White space around a value of set, and what a refusal shows of a key or
// a value that holds characters no terminal shows: blanks and tabs around
// a number are taken, as on the editor's pages; any other white space is
// refused, and every control character in the refusal is written as an
// escape, never printed raw (a NUL would make "mass\u0000" look like
// "mass").
#include "cli_support.h"

#include "support/case_name.h"

#include <vector>

namespace vantrel::test {
namespace {

using test::PrintTo;

struct ValueCase {
    const char* name;
    QString value;
    QString shown; // in the refusal; empty: the value is taken
};

class SetValueText : public CliTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SetValueText, IsTakenOrRefusedShowingEveryCharacter) {
    const ValueCase& c = GetParam();
    const QString file = writePhysics(QStringLiteral("car.qvp"), factorySet());
    const QByteArray before = readAll(file);
    const CliRun run = runCli({QStringLiteral("set"), file, QStringLiteral("mass=") + c.value});
    if (c.shown.isEmpty()) {
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.outLines(), QStringList{QStringLiteral("mass: 605 -> 610")});
        return;
    }
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(run.err, QStringLiteral("vantrel-cli: %1: mass=%2: '%2' is not a number; nothing "
                                      "was written\n")
                           .arg(nativePath(file), c.shown));
    EXPECT_EQ(readAll(file), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, SetValueText,
    ::testing::Values(
        ValueCase{"BlanksAround", QStringLiteral("  610 "), {}},
        ValueCase{"TabsAround", QStringLiteral("\t610\t"), {}},
        ValueCase{"BlanksAndTabsMixed", QStringLiteral(" \t610\t "), {}},
        ValueCase{"LineEndAfter", QStringLiteral("610\n"), QStringLiteral("610\\n")},
        ValueCase{"LineEndBefore", QStringLiteral("\n610"), QStringLiteral("\\n610")},
        ValueCase{"CarriageReturn", QStringLiteral("610\r"), QStringLiteral("610\\r")},
        ValueCase{"VerticalTab", QStringLiteral("610\v"), QStringLiteral("610\\x0b")},
        ValueCase{"FormFeed", QStringLiteral("\f610"), QStringLiteral("\\x0c610")},
        ValueCase{"TabInside", QStringLiteral("6\t10"), QStringLiteral("6\\t10")},
        ValueCase{"EscapeInside",
                  QStringLiteral("6\x1b"
                                 "10"),
                  QStringLiteral("6\\x1b10")},
        ValueCase{"NextLine", QString::fromUtf8("610\xc2\x85"), QStringLiteral("610\\u0085")},
        ValueCase{"Backslash", QStringLiteral("6\\10"), QStringLiteral("6\\\\10")}),
    CaseName());

TEST_F(CliTest, SetShowsTheControlCharactersOfAKeyEscaped) {
    const QString file = writePhysics(QStringLiteral("car.qvp"), factorySet());
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("ma\tss=610"),
         QStringLiteral("'ma\\tss' is no key of a value; did you mean "
                        "mass?")},
        {QStringLiteral("mass\x1b=610"), QStringLiteral("'mass\\x1b' is no key of a value; did you "
                                                        "mean mass?")},
        {QStringLiteral("mass\n"), QStringLiteral("'mass\\n' is not KEY=VALUE")},
    };
    for (const auto& [argument, reason] : cases) {
        const CliRun run = runCli({QStringLiteral("set"), file, argument});
        EXPECT_EQ(run.exitCode, 2) << reason.toStdString();
        EXPECT_EQ(run.err, QStringLiteral("vantrel-cli: %1: %2; nothing was written\n")
                               .arg(nativePath(file), reason));
    }
}

// A pack is JSON: its strings are shown as JSON writes them.
TEST_F(CliTest, APackShowsTheControlCharactersOfAKeyOrAStringEscaped) {
    const std::vector<std::pair<QByteArray, QString>> cases{
        {R"({"mass\u0000": 605})", QStringLiteral("\"mass\\u0000\" is no key of a value; did "
                                                  "you mean \"mass\"?")},
        {"{\"mass\x7f\": 605}", QStringLiteral("\"mass\\u007f\" is no key of a value; did "
                                               "you mean \"mass\"?")},
        {R"({"mass": "6\n05"})", QStringLiteral("\"mass\" is the string \"6\\u000a05\", not a "
                                                "number")},
        {R"({"mass": "6\"0\\5"})", QStringLiteral("\"mass\" is the string \"6\\\"0\\\\5\", not a "
                                                  "number")},
    };
    const QString pack = path(QStringLiteral("car.json"));
    for (const auto& [text, reason] : cases) {
        ASSERT_TRUE(writeAll(pack, text));
        const CliRun run = runCli({QStringLiteral("show"), pack});
        EXPECT_EQ(run.exitCode, 2) << text.toStdString();
        EXPECT_EQ(run.err, QStringLiteral("vantrel-cli: %1: not a pack of values: line 1: %2\n")
                               .arg(nativePath(pack), reason));
    }
}

} // namespace
} // namespace vantrel::test
