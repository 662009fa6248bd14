// make-manpage [OPTIONS] PROGRAM: writes the manual page of PROGRAM from what
// it prints for --version and --help and, for each command its help lists,
// for COMMAND --help, so that the manual never drifts from the program.
//
//   --output FILE     the page to write (roff, section 1)
//   --summary TEXT    the one line of the NAME section
//   --date DATE       the date in the page's footer, the release date
//   --see-also PAGE   a related page, e.g. vantrel-cli(1); may repeat
//   --contact ADDR    where to report bugs
//
// The help texts follow one layout, which this reads:
//   "Usage: " lines (and lines aligned under them)   -> SYNOPSIS
//   a paragraph opening with a short "Heading:"       -> a section of that name
//   "TERM  description" or a term with its
//   description indented on the lines below           -> a tagged paragraph
//   other indented lines                              -> kept as lines
//   anything else                                     -> running text
// The commands are the terms of the "Commands:" section that begin with the
// program's name; each is followed by its own help.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string output;
    std::string summary;
    std::string date;
    std::vector<std::string> seeAlso;
    std::string contact;
    std::string program;
};

struct Line {
    std::size_t indent = 0;
    std::string text; // without the indent
};
using Block = std::vector<Line>;

enum class ItemKind { Prose, Literal, Entry };

struct Item {
    ItemKind kind = ItemKind::Prose;
    std::string term;               // an entry's term
    std::vector<std::string> lines; // prose: one line; literal: one line; entry: its description
};

struct Section {
    std::string name; // upper case
    std::vector<Item> items;
};

struct Help {
    std::vector<std::string> synopsis;
    std::vector<Block> blocks; // the text after the usage lines, paragraph by paragraph
};

const std::string kUsagePrefix = "Usage: ";

[[noreturn]] void die(const std::string& message) {
    std::cerr << "make-manpage: " << message << '\n';
    std::exit(1);
}

std::string shellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// What PROGRAM ARGS... prints on standard output; a failure ends the run,
// since a page made from half a help text would be wrong.
std::string outputOf(const std::string& program, const std::vector<std::string>& args) {
    std::string command = shellQuoted(program);
    for (const std::string& arg : args) {
        command += ' ' + shellQuoted(arg);
    }
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        die("cannot run " + command);
    }
    std::string output;
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, count);
    }
    if (pclose(pipe) != 0) {
        die(command + " failed");
    }
    return output;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::vector<Block> splitBlocks(const std::string& text) {
    std::vector<Block> blocks(1);
    std::istringstream lines(text);
    std::string raw;
    while (std::getline(lines, raw)) {
        const std::string body = trimmed(raw);
        if (body.empty()) {
            if (!blocks.back().empty()) {
                blocks.emplace_back();
            }
            continue;
        }
        blocks.back().push_back({raw.find_first_not_of(' '), body});
    }
    if (blocks.back().empty()) {
        blocks.pop_back();
    }
    return blocks;
}

Help parseHelp(const std::string& text) {
    Help help;
    for (Block& block : splitBlocks(text)) {
        Block rest;
        for (const Line& line : block) {
            const bool usage = line.indent == 0 && line.text.starts_with(kUsagePrefix);
            const bool underUsage =
                !help.synopsis.empty() && rest.empty() && line.indent == kUsagePrefix.size();
            if (usage) {
                help.synopsis.push_back(line.text.substr(kUsagePrefix.size()));
            } else if (underUsage) {
                help.synopsis.push_back(line.text);
            } else {
                rest.push_back(line);
            }
        }
        if (!rest.empty()) {
            help.blocks.push_back(rest);
        }
    }
    return help;
}

// "TERM  description": a term of one word at the margin, or of any words
// when indented, then two or more blanks.
std::optional<std::size_t> termGap(const Line& line) {
    const std::size_t gap = line.text.find("  ");
    if (gap == std::string::npos) {
        return std::nullopt;
    }
    if (line.indent == 0 && line.text.substr(0, gap).find(' ') != std::string::npos) {
        return std::nullopt;
    }
    return gap;
}

std::vector<Item> parseItems(const Block& block) {
    std::vector<Item> items;
    std::size_t i = 0;
    while (i < block.size()) {
        const Line& line = block[i++];
        const std::optional<std::size_t> gap = termGap(line);
        const bool describedBelow =
            line.indent > 0 && i < block.size() && block[i].indent > line.indent;
        if (gap || describedBelow) {
            Item entry{ItemKind::Entry, gap ? line.text.substr(0, *gap) : line.text, {}};
            if (gap) {
                entry.lines.push_back(trimmed(line.text.substr(*gap)));
            }
            while (i < block.size() && block[i].indent > line.indent) {
                entry.lines.push_back(block[i++].text);
            }
            items.push_back(entry);
        } else {
            items.push_back(
                {line.indent > 0 ? ItemKind::Literal : ItemKind::Prose, {}, {line.text}});
        }
    }
    return items;
}

// "Commands:" or "Exit status: 0 on success ...": a heading of at most two
// words of letters opens the paragraph.
std::optional<std::string> headingOf(const Block& block, std::string& restOfLine) {
    const Line& first = block.front();
    const std::size_t colon = first.text.find(':');
    if (first.indent != 0 || colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    const std::string heading = first.text.substr(0, colon);
    int words = 1;
    for (char c : heading) {
        if (c == ' ') {
            ++words;
        } else if (!std::isalpha(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
    }
    if (words > 2) {
        return std::nullopt;
    }
    restOfLine = trimmed(first.text.substr(colon + 1));
    std::string name;
    for (char c : heading) {
        name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

bool allOptions(const std::vector<Item>& items) {
    for (const Item& item : items) {
        if (item.kind != ItemKind::Entry || !item.term.starts_with('-')) {
            return false;
        }
    }
    return true;
}

std::vector<Section> sectionsOf(const std::vector<Block>& blocks) {
    std::vector<Section> sections{{"DESCRIPTION", {}}};
    for (const Block& block : blocks) {
        std::string restOfLine;
        const std::optional<std::string> heading = headingOf(block, restOfLine);
        Block body = block;
        if (heading) {
            body.erase(body.begin());
            if (!restOfLine.empty()) {
                body.insert(body.begin(), Line{0, restOfLine});
            }
        }
        std::vector<Item> items = parseItems(body);
        if (heading) {
            sections.push_back({*heading, {}});
        } else if (allOptions(items) && sections.back().name != "OPTIONS") {
            sections.push_back({"OPTIONS", {}});
        }
        if (!items.empty() && !sections.back().items.empty()) {
            items.front().lines.insert(items.front().lines.begin(),
                                       std::string()); // paragraph break
        }
        sections.back().items.insert(sections.back().items.end(), items.begin(), items.end());
    }
    return sections;
}

// --- roff ---

bool startsOption(const std::string& text, std::size_t at) {
    const bool wordStart =
        at == 0 || std::string(" [(|\"/").find(text[at - 1]) != std::string::npos;
    return wordStart && at + 1 < text.size() &&
           (text[at + 1] == '-' || std::isalnum(static_cast<unsigned char>(text[at + 1])));
}

// Backslashes made literal, the dashes of options and minus signs made
// minus signs, and a line that would read as a request made text.
std::string escaped(const std::string& text) {
    std::string out;
    bool inOption = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') {
            inOption = false;
        }
        if (c == '-' && (inOption || startsOption(text, i))) {
            inOption = true;
            out += "\\-";
        } else if (c == '\\') {
            out += "\\e";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

bool isPlaceholder(const std::string& word) {
    bool upper = false;
    for (char c : word) {
        if (c == '.') {
            break;
        }
        if (std::islower(static_cast<unsigned char>(c))) {
            return false;
        }
        upper = upper || std::isupper(static_cast<unsigned char>(c));
    }
    return upper;
}

// A usage line or a term: the program, its command and options bold, the
// placeholders italic, brackets and bars plain.
std::string marked(const std::string& text, const std::string& program) {
    std::istringstream words(text);
    std::string word;
    std::string out;
    bool afterProgram = false;
    while (words >> word) {
        const std::size_t begin = word.find_first_not_of("[(|");
        const std::size_t end = word.find_last_not_of("]),|.") + 1;
        std::string core = begin == std::string::npos || end <= begin
                               ? std::string()
                               : word.substr(begin, end - begin);
        if (core.ends_with("..")) {
            core.erase(core.size() - 2);
        }
        const bool bold =
            core.starts_with('-') || core == program ||
            (afterProgram && !core.empty() && std::islower(static_cast<unsigned char>(core[0])));
        const char* font = bold ? "\\fB" : isPlaceholder(core) ? "\\fI" : nullptr;
        afterProgram = core == program;
        if (!out.empty()) {
            out += ' ';
        }
        if (!font || core.empty()) {
            out += escaped(word);
            continue;
        }
        const std::size_t coreAt = word.find(core, begin);
        out += escaped(word.substr(0, coreAt)) + font + escaped(core) + "\\fR" +
               escaped(word.substr(coreAt + core.size()));
    }
    return out;
}

// Kept lines hang: each starts 4 ens in and wraps 8 ens in, so that a long
// one still reads as one.
const char* const kKeptLinesOpen = ".in +8n\n";
const char* const kKeptLineStart = ".ti -4n\n";
const char* const kKeptLinesClose = ".in -8n\n";

void writeItems(std::ostream& page, const std::vector<Item>& items, const std::string& program) {
    std::optional<ItemKind> previous;
    for (const Item& item : items) {
        std::vector<std::string> lines = item.lines;
        const bool paragraphBreak = !lines.empty() && lines.front().empty();
        if (paragraphBreak) {
            lines.erase(lines.begin());
        }
        const bool keptBefore = previous == ItemKind::Literal;
        if (keptBefore && (item.kind != ItemKind::Literal || paragraphBreak)) {
            page << kKeptLinesClose;
        }
        switch (item.kind) {
        case ItemKind::Prose:
            if (!previous || paragraphBreak || previous == ItemKind::Entry) {
                page << ".PP\n";
            }
            break;
        case ItemKind::Literal:
            if (paragraphBreak || previous == ItemKind::Entry) {
                page << ".PP\n";
            }
            if (!keptBefore || paragraphBreak) {
                page << kKeptLinesOpen;
            }
            page << kKeptLineStart;
            break;
        case ItemKind::Entry:
            page << ".TP\n" << marked(item.term, program) << '\n';
            break;
        }
        for (const std::string& line : lines) {
            page << escaped(line) << '\n';
        }
        previous = item.kind;
    }
    if (previous == ItemKind::Literal) {
        page << kKeptLinesClose;
    }
}

// "vantrel-cli show FILE [--json]" -> "show"
std::optional<std::string> commandOf(const Item& item, const std::string& program) {
    if (item.kind != ItemKind::Entry || !item.term.starts_with(program + ' ')) {
        return std::nullopt;
    }
    std::istringstream words(item.term.substr(program.size()));
    std::string command;
    words >> command;
    return command;
}

struct Command {
    std::string name;
    Help help;
};

// A command's help without the paragraphs it shares with the program's.
std::vector<Item> ownItems(const Command& command, const Help& programHelp) {
    std::vector<Block> own;
    for (const Block& block : command.help.blocks) {
        bool shared = false;
        for (const Block& general : programHelp.blocks) {
            shared = shared ||
                     (block.size() == general.size() &&
                      std::equal(block.begin(), block.end(), general.begin(),
                                 [](const Line& a, const Line& b) { return a.text == b.text; }));
        }
        if (!shared) {
            own.push_back(block);
        }
    }
    std::vector<Item> items;
    for (const Section& section : sectionsOf(own)) {
        items.insert(items.end(), section.items.begin(), section.items.end());
    }
    return items;
}

void writeCommands(std::ostream& page, const Section& section, const std::vector<Command>& commands,
                   const Help& programHelp, const std::string& program) {
    for (const Item& item : section.items) {
        writeItems(page, {item}, program);
        const std::optional<std::string> name = commandOf(item, program);
        for (const Command& command : commands) {
            if (name && command.name == *name) {
                page << ".RS\n";
                writeItems(page, ownItems(command, programHelp), program);
                page << ".RE\n";
            }
        }
    }
}

std::string upper(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

void writePage(std::ostream& page, const Options& options) {
    const std::string program = baseName(options.program);
    const std::string versionText = outputOf(options.program, {"--version"});
    const std::string version = trimmed(versionText.substr(0, versionText.find('\n')));
    const Help help = parseHelp(outputOf(options.program, {"--help"}));
    const std::vector<Section> sections = sectionsOf(help.blocks);
    std::vector<Command> commands;
    std::vector<std::string> synopsis = help.synopsis;
    for (const Section& section : sections) {
        for (const Item& item : section.items) {
            if (const std::optional<std::string> name = commandOf(item, program)) {
                Command command{*name, parseHelp(outputOf(options.program, {*name, "--help"}))};
                synopsis.insert(synopsis.end(), command.help.synopsis.begin(),
                                command.help.synopsis.end());
                commands.push_back(command);
            }
        }
    }

    page << ".\\\" Made by make-manpage from the output of " << program
         << " --help; change the program's help, not this page.\n";
    page << ".TH " << escaped(upper(program)) << " 1 \"" << escaped(options.date) << "\" \""
         << escaped(version) << "\" \"User Commands\"\n";
    // No hyphenation and a ragged right edge keep options and names whole.
    page << ".nh\n.ad l\n";
    page << ".SH NAME\n" << escaped(program) << " \\- " << escaped(options.summary) << '\n';
    page << ".SH SYNOPSIS\n.nf\n";
    for (const std::string& line : synopsis) {
        page << marked(line, program) << '\n';
    }
    page << ".fi\n";
    for (const Section& section : sections) {
        if (section.items.empty()) {
            continue;
        }
        page << ".SH " << escaped(section.name) << '\n';
        if (commands.empty() || section.name != "COMMANDS") {
            writeItems(page, section.items, program);
        } else {
            writeCommands(page, section, commands, help, program);
        }
    }
    if (!options.contact.empty()) {
        page << ".SH REPORTING BUGS\nReport bugs to " << escaped(options.contact) << ".\n";
    }
    if (!options.seeAlso.empty()) {
        page << ".SH SEE ALSO\n";
        for (std::size_t i = 0; i < options.seeAlso.size(); ++i) {
            const std::string& ref = options.seeAlso[i];
            const std::size_t paren = ref.find('(');
            page << ".BR " << escaped(ref.substr(0, paren)) << ' ' << ref.substr(paren)
                 << (i + 1 < options.seeAlso.size() ? " ,\n" : "\n");
        }
    }
}

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--output" && hasValue) {
            options.output = argv[++i];
        } else if (arg == "--summary" && hasValue) {
            options.summary = argv[++i];
        } else if (arg == "--date" && hasValue) {
            options.date = argv[++i];
        } else if (arg == "--see-also" && hasValue) {
            options.seeAlso.push_back(argv[++i]);
        } else if (arg == "--contact" && hasValue) {
            options.contact = argv[++i];
        } else if (!arg.starts_with('-') && options.program.empty()) {
            options.program = arg;
        } else {
            die("unexpected argument '" + arg + "'");
        }
    }
    if (options.output.empty() || options.summary.empty() || options.date.empty() ||
        options.program.empty()) {
        die("usage: make-manpage --output FILE --summary TEXT --date DATE [--see-also PAGE]... "
            "[--contact ADDR] PROGRAM");
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    std::ostringstream page;
    writePage(page, options);
    std::ofstream file(options.output, std::ios::binary);
    file << page.str();
    if (!file.flush()) {
        die("cannot write " + options.output);
    }
    return 0;
}
