// SPDX-License-Identifier: Apache-2.0
#include "blueprint_reader.h"

#include <cctype>

namespace {

// Parses Blueprint text by recursive descent into a tree of modules and values, which the lookup
// functions at the end then search. read_blueprint() runs file(), which reads one module after
// another; fields() and value() call each other through sequence() for nested maps and lists. All
// of them share one position, one line counter and one error. The first error sticks: every loop
// tests ok(), so the calls unwind without reading further values. Nothing is thrown for bad
// syntax, and callers have to look at the error of the returned file.
class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}

    BlueprintFile file()
    {
        BlueprintFile out;
        // Lets a text of nothing but blanks and comments end as a file with no modules and no
        // error. It also puts line_ on the module's type before it is recorded.
        skip_space();
        while (ok() && pos_ < text_.size()) {
            BlueprintModule module;
            module.line = line_;
            module.type = identifier();
            skip_space();
            // Tested before the brace is expected, so that an assignment gets its own message
            // instead of a missing '{'.
            if (ok() && peek() == '=')
                fail("variables are not read; spell the values out in the module");
            if (ok())
                fields('{', '}', module.fields);
            // A module with an error in it is left out; those completed before it stay in the
            // result.
            if (ok())
                out.modules.push_back(std::move(module));
            skip_space();
        }
        if (!ok())
            out.error = error_;
        return out;
    }

private:
    bool ok() const { return error_.empty(); }
    // Returns a NUL at the end of the text, so callers can compare characters without a bounds
    // check of their own.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void fail(const std::string& what)
    {
        // Keeps the first message, since failures met while unwinding are just its consequences.
        if (ok())
            error_ = "line " + std::to_string(line_) + ": " + what;
    }

    // Needs pos_ to be inside the text. Each step forward goes through here, or the line numbers
    // in messages would drift.
    void advance()
    {
        if (text_[pos_] == '\n')
            ++line_;
        ++pos_;
    }

    void skip_space()
    {
        while (pos_ < text_.size()) {
            if (std::isspace(static_cast<unsigned char>(peek()))) {
                advance();
            } else if (text_.compare(pos_, 2, "//") == 0) {
                while (pos_ < text_.size() && peek() != '\n')
                    advance();
            } else if (text_.compare(pos_, 2, "/*") == 0) {
                const size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string::npos) {
                    fail("comment not closed");
                    return;
                }
                // Steps one character at a time instead of jumping, to count the newlines inside
                // the comment.
                while (pos_ < end + 2)
                    advance();
            } else {
                return;
            }
        }
    }

    bool expect(char c)
    {
        skip_space();
        if (peek() != c) {
            fail(std::string("expected '") + c + "'");
            return false;
        }
        advance();
        return true;
    }

    // A dot ends a name, so the names read here never contain one and find() can use it as its
    // separator.
    std::string identifier()
    {
        skip_space();
        const size_t start = pos_;
        while (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')
            advance();
        if (pos_ == start)
            fail("expected a name");
        return text_.substr(start, pos_ - start);
    }

    // A comma-separated sequence up to `close`, a trailing comma allowed.
    template <typename ReadOne>
    void sequence(char open, char close, ReadOne read_one)
    {
        if (!expect(open))
            return;
        skip_space();
        // The position test ends the loop when the text runs out before the closing character;
        // expect(close) below then reports it.
        while (ok() && peek() != close && pos_ < text_.size()) {
            read_one();
            skip_space();
            // For ["a", "c",] the comma after "c" is taken, the blanks are skipped and ']' ends
            // the loop, so a trailing comma reads no extra item.
            if (ok() && peek() != close && expect(','))
                skip_space();
        }
        if (ok())
            expect(close);
    }

    void fields(char open, char close, std::vector<std::pair<std::string, BlueprintValue>>& out)
    {
        sequence(open, close, [&] {
            std::string name = identifier();
            if (ok() && expect(':')) {
                BlueprintValue v = value();
                // Refusing a repeated name keeps lookups unambiguous, as they return the first
                // match. The check covers one map, so arch.arm and arch.arm64 may each have
                // cflags.
                for (const auto& field : out)
                    if (field.first == name)
                        fail("'" + name + "' given twice");
                out.emplace_back(std::move(name), std::move(v));
            }
        });
    }

    BlueprintValue value()
    {
        BlueprintValue v;
        skip_space();
        const char c = peek();
        if (c == '"') {
            v.kind = BlueprintValue::Kind::String;
            v.text = quoted();
        } else if (c == '[') {
            v.kind = BlueprintValue::Kind::List;
            sequence('[', ']', [&] { v.items.push_back(value()); });
        } else if (c == '{') {
            v.kind = BlueprintValue::Kind::Map;
            fields('{', '}', v.fields);
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            // The digits are kept as text and not converted, so no size of number can overflow.
            v.kind = BlueprintValue::Kind::Integer;
            const size_t start = pos_;
            advance();
            while (std::isdigit(static_cast<unsigned char>(peek())))
                advance();
            v.text = text_.substr(start, pos_ - start);
        } else {
            v.text = identifier();
            if (v.text == "true" || v.text == "false")
                v.kind = BlueprintValue::Kind::Bool;
            else
                fail("'" + v.text + "' is not a value (variables are not read)");
        }
        // The operator may stand after blanks or on the next line, so these are skipped before
        // looking for it.
        skip_space();
        if (ok() && peek() == '+')
            fail("the + operator is not read; spell the value out");
        return v;
    }

    // A Go-style double-quoted string; \" \\ \n \t are the escapes Android.bp uses.
    std::string quoted()
    {
        std::string s;
        advance(); // the opening quote
        while (ok()) {
            // The newline is not consumed, so the message names the line on which the string
            // stands.
            if (pos_ >= text_.size() || peek() == '\n') {
                fail("string not closed");
                break;
            }
            const char c = peek();
            advance();
            if (c == '"')
                break;
            if (c != '\\') {
                s += c;
                continue;
            }
            const char e = peek();
            if (e == '"' || e == '\\')
                s += e;
            else if (e == 'n')
                s += '\n';
            else if (e == 't')
                s += '\t';
            else
                fail(std::string("unknown escape \\") + e);
            // A backslash may be the last character of the text; there is then nothing left to
            // step over.
            if (pos_ < text_.size())
                advance();
        }
        return s;
    }

    // A reference, not a copy: the text must outlive the reader.
    const std::string& text_;
    size_t pos_ = 0;
    int line_ = 1;
    std::string error_;
};

} // namespace

namespace {

// Returns a pointer into the given fields, or null if the name is absent; it is valid as long as
// that vector is not changed.
const BlueprintValue* field_named(const std::vector<std::pair<std::string, BlueprintValue>>& fields,
                                  const std::string& name)
{
    for (const auto& field : fields)
        if (field.first == name)
            return &field.second;
    return nullptr;
}

} // namespace

// Walks a dotted path one map at a time. For arch.arm.cflags it looks up arch, then arm, then
// cflags; at the last part dot is npos, and substr() cuts the oversized count to the end of the
// name. A missing part, or a value on the way that is not a map, gives null.
const BlueprintValue* BlueprintModule::find(const std::string& name) const
{
    size_t dot = name.find('.');
    const BlueprintValue* v = field_named(fields, name.substr(0, dot));
    while (v != nullptr && dot != std::string::npos) {
        const size_t start = dot + 1;
        dot = name.find('.', start);
        v = v->kind == BlueprintValue::Kind::Map ? field_named(v->fields, name.substr(start, dot - start)) : nullptr;
    }
    return v;
}

// Gives callers one shape for both spellings: "32" and ["32"] each yield one string. An absent
// property yields an empty list, so use find() where absence matters.
std::vector<std::string> BlueprintModule::strings(const std::string& name) const
{
    std::vector<std::string> out;
    const BlueprintValue* v = find(name);
    if (v == nullptr)
        return out;
    if (v->kind != BlueprintValue::Kind::List) {
        out.push_back(v->text);
        return out;
    }
    for (const BlueprintValue& item : v->items)
        out.push_back(item.text);
    return out;
}

// Modules without a name are passed over, and the first match wins. The pointer refers into this
// file's modules and must not be used after they change or are destroyed.
const BlueprintModule* BlueprintFile::module_named(const std::string& name) const
{
    for (const BlueprintModule& module : modules) {
        const BlueprintValue* v = module.find("name");
        if (v != nullptr && v->kind == BlueprintValue::Kind::String && v->text == name)
            return &module;
    }
    return nullptr;
}

BlueprintFile read_blueprint(const std::string& text)
{
    // The reader exists just for this call, while the result owns its strings and does not depend
    // on the text afterwards.
    return Reader(text).file();
}
