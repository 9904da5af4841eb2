// SPDX-License-Identifier: MIT
#include "platform/workbook_reader.h"

#include <expat.h>
#include <minizip/unzip.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace marvanel::platform {
namespace {

// This deleter closes the archive on every return path of the readers below.
struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using Zip = std::unique_ptr<void, ZipCloser>;

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using Parser = std::unique_ptr<XML_ParserStruct, ParserFree>;

// An element's name without its namespace prefix: producers differ in writing one.
std::string_view local_name(const XML_Char* name) {
    const std::string_view full(name);
    // The last colon splits the name, so "x:row" gives "row" and "row" stays as it is.
    const std::size_t colon = full.rfind(':');
    return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

const XML_Char* attribute(const XML_Char** attributes, std::string_view wanted) {
    // Expat passes attributes as a null-terminated array of name and value pairs, so the loop
    // steps by two. A prefixed name matches on its local part.
    for (; attributes[0] != nullptr; attributes += 2) {
        if (local_name(attributes[0]) == wanted) return attributes[1];
    }
    return nullptr;
}

// Text gathered up to a cap: one byte past it shows that there was more.
struct CappedText {
    std::string text;
    std::size_t cap = 0;
    void add(const XML_Char* s, int length) {
        // room keeps the text at no more than cap + 1 bytes in total, however Expat splits it into
        // pieces. For example, with cap 4, text "abc" and piece "defg", room is 2 and the text
        // becomes "abcde"; later pieces add nothing.
        const std::size_t room = cap + 1 > text.size() ? cap + 1 - text.size() : 0;
        text.append(s, std::min(room, static_cast<std::size_t>(length)));
    }
};

// Feeds one member of the archive to the parser; why it failed, or none.
std::optional<std::string> parse_member(void* zip, const char* member, XML_Parser parser) {
    // The 1 asks for a case-sensitive match of the member's name.
    if (unzLocateFile(zip, member, 1) != UNZ_OK) return std::string("no ") + member;
    if (unzOpenCurrentFile(zip) != UNZ_OK) return std::string("cannot open ") + member;
    std::array<char, 1 << 16> buffer{};
    std::optional<std::string> failed;
    for (;;) {
        const int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (got < 0) {
            failed = std::string("cannot unpack ") + member;
            break;
        }
        // A read of 0 bytes marks the end, so the last call passes isFinal true, and an unclosed
        // document is reported as an error.
        if (XML_Parse(parser, buffer.data(), got, got == 0) == XML_STATUS_ERROR) {
            failed = std::string(member) + ": " + XML_ErrorString(XML_GetErrorCode(parser));
            break;
        }
        if (got == 0) break;
    }
    // The current member is closed on success and on failure alike, before the next member is
    // located.
    unzCloseCurrentFile(zip);
    return failed;
}

// A parser whose handlers reach `state`, which has static on_start, on_end and on_text.
template <typename State>
Parser parser_for(State& state) {
    // The handlers are lambdas without captures, so they convert to C function pointers. Each one
    // reaches the state through the user data pointer, so the state must outlive the parser; the
    // callers declare the state before the parser.
    Parser parser(XML_ParserCreate("UTF-8"));
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            static_cast<State*>(data)->on_start(local_name(name), attributes);
        },
        [](void* data, const XML_Char* name) { static_cast<State*>(data)->on_end(local_name(name)); });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* s, int length) {
        static_cast<State*>(data)->on_text(s, length);
    });
    return parser;
}

// The strings of sharedStrings.xml: each <si>'s <t> texts, phonetic runs left out.
struct SharedStrings {
    std::vector<std::string> strings;
    CappedText current;
    bool in_text = false;
    // This counts the open <rPh> elements; a <t> met while any is open is not gathered.
    int phonetic = 0;

    void on_start(std::string_view name, const XML_Char**) {
        // A new <si> starts empty; several <t> runs inside one <si> join into one string.
        if (name == "si") current.text.clear();
        if (name == "rPh") ++phonetic;
        if (name == "t" && phonetic == 0) in_text = true;
    }
    void on_end(std::string_view name) {
        if (name == "t") in_text = false;
        if (name == "rPh") --phonetic;
        // Every <si> is pushed, even an empty one, so each string's index matches the index an "s"
        // cell gives.
        if (name == "si") strings.push_back(current.text);
    }
    void on_text(const XML_Char* s, int length) {
        if (in_text) current.add(s, length);
    }
};

// The column of a cell reference such as "AB12", from 0; -1 when it has none.
int column_of(const XML_Char* reference) {
    if (reference == nullptr) return -1;
    int column = 0;
    const char* at = reference;
    // Letters are read as base 26 with no zero digit: "A" is 1, "Z" is 26, and "AB12" gives 1*26 +
    // 2 = 28, so column 27. Reading stops at the first character that is not a capital letter.
    for (; *at >= 'A' && *at <= 'Z'; ++at) column = column * 26 + (*at - 'A' + 1);
    // No letters, or a value past 16384, gives -1, and the caller then places the cell itself.
    return at == reference || column > 16384 ? -1 : column - 1;
}

// The rows of one sheet, one at a time.
struct SheetRows {
    const std::vector<std::string>* shared = nullptr;
    const std::function<void(const WorkbookRow&)>* take = nullptr;
    WorkbookRow row;
    CappedText value;
    std::string type;
    int column = 0;
    bool in_text = false;
    int phonetic = 0;

    void on_start(std::string_view name, const XML_Char** attributes) {
        if (name == "row") {
            const XML_Char* number = attribute(attributes, "r");
            // Without an "r" attribute the row takes the number after the previous row's. The
            // first such row gets 1, since row starts at 0.
            row.row = number ? std::atoll(number) : row.row + 1;
            row.cells.clear();
        } else if (name == "c") {
            const int at = column_of(attribute(attributes, "r"));
            // A cell without a usable reference goes just after the cells the row already holds.
            column = at >= 0 ? at : static_cast<int>(row.cells.size());
            const XML_Char* kind = attribute(attributes, "t");
            // Only the type "s" is treated specially, in end_cell; any other type keeps its text
            // as written.
            type = kind ? kind : "";
            value.text.clear();
        } else if (name == "rPh") {
            ++phonetic;
        } else if ((name == "v" || name == "t") && phonetic == 0) {
            in_text = true;
        }
    }
    void on_end(std::string_view name) {
        if (name == "v" || name == "t") in_text = false;
        if (name == "rPh") --phonetic;
        if (name == "c") end_cell();
        // The same row object is handed to take for every row; its cells are cleared when the next
        // <row> starts.
        if (name == "row") (*take)(row);
    }
    void on_text(const XML_Char* s, int length) {
        if (in_text) value.add(s, length);
    }
    void end_cell() {
        // The row grows to reach the cell's column, and any gap is filled with empty strings.
        if (row.cells.size() <= static_cast<std::size_t>(column)) row.cells.resize(column + 1);
        std::string& cell = row.cells[static_cast<std::size_t>(column)];
        if (type == "s") {
            // A shared index that is out of range gives an empty cell; a text that is not a number
            // reads as index 0.
            const auto index = static_cast<std::size_t>(std::atoll(value.text.c_str()));
            cell = index < shared->size() ? (*shared)[index] : std::string();
        } else {
            cell = value.text;
        }
    }
};

// The sheet names of workbook.xml, in order.
struct SheetNames {
    std::vector<std::string> names;
    void on_start(std::string_view name, const XML_Char** attributes) {
        // Only <sheet> elements are looked at, and only for their "name" attribute.
        const XML_Char* sheet = name == "sheet" ? attribute(attributes, "name") : nullptr;
        if (sheet) names.emplace_back(sheet);
    }
    void on_end(std::string_view) {}
    void on_text(const XML_Char*, int) {}
};

Zip open_zip(const std::string& path) {
    return Zip(unzOpen64(path.c_str()));
}

}  // namespace

bool looks_like_workbook(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    char magic[4] = {};
    // "PK\3\4" is the signature of a ZIP local file header; a file shorter than 4 bytes gives
    // false.
    return file && std::fread(magic, 1, 4, file.get()) == 4 && std::memcmp(magic, "PK\3\4", 4) == 0;
}

std::optional<std::vector<std::string>> workbook_sheet_names(const std::string& path) {
    const Zip zip = open_zip(path);
    if (!zip) return std::nullopt;
    SheetNames names;
    const Parser parser = parser_for(names);
    // Any failure gives none, including a missing xl/workbook.xml.
    if (parse_member(zip.get(), "xl/workbook.xml", parser.get())) return std::nullopt;
    return names.names;
}

std::optional<std::string> read_workbook_rows(const std::string& path, std::size_t cell_cap,
                                              const std::function<void(const WorkbookRow&)>& take) {
    const Zip zip = open_zip(path);
    if (!zip) return path + ": not a workbook (no ZIP archive)";
    SharedStrings shared;
    shared.current.cap = cell_cap;
    // The shared strings are optional; without them strings stays empty, and every "s" cell reads
    // as "".
    if (unzLocateFile(zip.get(), "xl/sharedStrings.xml", 1) == UNZ_OK) {
        const Parser parser = parser_for(shared);
        if (auto failed = parse_member(zip.get(), "xl/sharedStrings.xml", parser.get())) {
            return path + ": " + *failed;
        }
    }
    int sheet = 1;
    // Sheets are tried as sheet1, sheet2 and so on, and the first missing number ends the loop, so
    // no sheet past a gap is read.
    for (;; ++sheet) {
        const std::string member = "xl/worksheets/sheet" + std::to_string(sheet) + ".xml";
        if (unzLocateFile(zip.get(), member.c_str(), 1) != UNZ_OK) break;
        // Each sheet gets a fresh SheetRows, so its rows are numbered from its own start.
        SheetRows rows;
        rows.shared = &shared.strings;
        rows.take = &take;
        rows.row.sheet = sheet;
        rows.value.cap = cell_cap;
        const Parser parser = parser_for(rows);
        if (auto failed = parse_member(zip.get(), member.c_str(), parser.get())) {
            return path + ": " + *failed;
        }
    }
    // sheet is still 1 here only when sheet1.xml was missing.
    if (sheet == 1) return path + ": not a workbook (no xl/worksheets/sheet1.xml)";
    return std::nullopt;
}

}  // namespace marvanel::platform
