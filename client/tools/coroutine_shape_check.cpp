// Refuses, in the client's sources, the coroutine shapes that the compiler
// building the client is known to build wrongly, naming each file and line.
//
//   coroutine_shape_check <compiler-id> <compiler-major-version> <folder>...
//
// The shapes and the compilers they fail on were found by the shape program
// (coroutine_shapes_test.cpp) under AddressSanitizer. A shape that no
// compiler in use mis-builds is not refused. The sources are read as tokens:
// comments, string and character literals and preprocessor lines are blanked
// first, so a shape written in a comment or a string is not a shape.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Token {
  std::string text;
  int line = 0;
};

// The source with comments, literals and preprocessor lines replaced by blanks
// (line breaks kept, so lines still count). A literal leaves a placeholder
// token, so `f("x")` still reads as a call with an argument.
std::string Blank(const std::string& s) {
  std::string out = s;
  const size_t n = s.size();
  auto blank = [&](size_t from, size_t to) {
    for (size_t k = from; k < to && k < n; ++k)
      if (out[k] != '\n') out[k] = ' ';
  };
  bool lineStart = true;
  for (size_t i = 0; i < n;) {
    const char c = s[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
      continue;
    }
    if (lineStart && c == '#') {  // a preprocessor line, with its continuations
      size_t j = i;
      while (j < n && !(s[j] == '\n' && s[j - 1] != '\\')) ++j;
      blank(i, j);
      i = j;
      continue;
    }
    if (!std::isspace(static_cast<unsigned char>(c))) lineStart = false;
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      size_t j = s.find('\n', i);
      if (j == std::string::npos) j = n;
      blank(i, j);
      i = j;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      size_t j = s.find("*/", i + 2);
      j = j == std::string::npos ? n : j + 2;
      blank(i, j);
      i = j;
      continue;
    }
    const bool afterWord = i > 0 && (std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '_');
    if (c == 'R' && i + 1 < n && s[i + 1] == '"' && (i == 0 || !afterWord || s[i - 1] == 'u' || s[i - 1] == '8' ||
                                                     s[i - 1] == 'L' || s[i - 1] == 'U')) {
      const size_t open = s.find('(', i + 2);
      if (open != std::string::npos) {
        const std::string end = ")" + s.substr(i + 2, open - i - 2) + "\"";
        size_t j = s.find(end, open);
        j = j == std::string::npos ? n : j + end.size();
        blank(i + 1, j);
        out[i] = '0';  // the placeholder token
        i = j;
        continue;
      }
    }
    // A character literal may carry an encoding prefix (u'?'); a quote after any
    // other word character is a digit separator (1'000).
    bool prefixed = false;
    if (c == '\'' && afterWord) {
      size_t w = i;
      while (w > 0 && (std::isalnum(static_cast<unsigned char>(s[w - 1])) || s[w - 1] == '_')) --w;
      const std::string word = s.substr(w, i - w);
      prefixed = word == "u" || word == "U" || word == "L" || word == "u8";
    }
    if (c == '"' || (c == '\'' && (!afterWord || prefixed))) {
      size_t j = i + 1;
      while (j < n && s[j] != c && s[j] != '\n') j += s[j] == '\\' ? 2 : 1;
      blank(i, j + 1);
      out[i] = '0';
      i = j + 1;
      continue;
    }
    ++i;
  }
  return out;
}

std::vector<Token> Tokens(const std::string& blanked) {
  static const std::vector<std::string_view> kPunctuators = {"<<=", ">>=", "->*", "...", "::", "->", "&&", "||", "++",
                                                             "--", "<<", ">>", "<=", ">=", "==", "!=", "+=", "-=",
                                                             "*=", "/=", "%=", "&=", "|=", "^="};
  std::vector<Token> tokens;
  int line = 1;
  const size_t n = blanked.size();
  for (size_t i = 0; i < n;) {
    const char c = blanked[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      while (j < n && (std::isalnum(static_cast<unsigned char>(blanked[j])) || blanked[j] == '_' ||
                       (std::isdigit(static_cast<unsigned char>(c)) && blanked[j] == '.')))
        ++j;
    } else {
      for (std::string_view p : kPunctuators)
        if (blanked.compare(i, p.size(), p) == 0) {
          j = i + p.size();
          break;
        }
    }
    tokens.push_back({blanked.substr(i, j - i), line});
    i = j;
  }
  return tokens;
}

bool IsOpen(const std::string& t) { return t == "(" || t == "[" || t == "{"; }
bool IsClose(const std::string& t) { return t == ")" || t == "]" || t == "}"; }
bool IsWord(const std::string& t) { return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_'); }

bool IsKeyword(const std::string& w) {
  return w == "mutable" || w == "noexcept" || w == "const" || w == "else" || w == "do" || w == "try";
}

struct Rules {
  bool conditions = false;   // an await in the condition of if, while, switch or for
  bool conditional = false;  // an await in a full-expression with ?:
  bool closures = false;     // an await in a full-expression that makes a closure
  bool braced = false;       // an await in a full-expression that makes a braced temporary
};

// Where the awaiting full-expression begins: the index after the token that
// ends the statement before it, or after the `(` of the condition it sits in.
// `condition` tells whether it sits in one (the word before that `(`).
bool StartsControlledStatement(const std::string& word) {
  return word == "if" || word == "while" || word == "switch" || word == "for" || word == "catch";
}

// Where the awaiting full-expression begins: the index after the token that
// ends what comes before it (a statement, a block, the head of an if or a
// loop, `else`), or after the `(` of the condition it sits in; `condition`
// then names the statement (if, while, switch, for).
size_t FullExpressionStart(const std::vector<Token>& t, size_t at, std::string* condition) {
  int depth = 0;
  for (size_t k = at; k-- > 0;) {
    const std::string& x = t[k].text;
    if (depth == 0 && (x == ";" || x == "}" || x == "else" || x == "do" || x == "try")) return k + 1;
    if (x == ")" || x == "]" || (x == "}" && depth > 0)) {
      if (depth == 0 && x == ")") {
        // The head of an if or a loop ends here when its `(` follows the keyword.
        int inner = 0;
        size_t open = k;
        while (open-- > 0) {
          if (IsClose(t[open].text)) ++inner;
          else if (IsOpen(t[open].text) && inner-- == 0) break;
        }
        if (open < k && open > 0 && t[open].text == "(" &&
            (StartsControlledStatement(t[open - 1].text) ||
             (t[open - 1].text == "constexpr" && open > 1 && t[open - 2].text == "if")))
          return k + 1;
      }
      ++depth;
    } else if (IsOpen(x)) {
      if (depth > 0) {
        --depth;
        continue;
      }
      if (x == "(" && k > 0) {
        const std::string& before = t[k - 1].text;
        if (StartsControlledStatement(before) && before != "catch") {
          *condition = before;
          return k + 1;
        }
        if (before == "constexpr" && k > 1 && t[k - 2].text == "if") {
          *condition = "if";
          return k + 1;
        }
        continue;  // a call's or a grouping's parenthesis: the expression goes on outside it
      }
      if (x == "[") continue;
      return k + 1;  // a block, a lambda's body or a braced list begins
    }
  }
  return 0;
}

size_t FullExpressionEnd(const std::vector<Token>& t, size_t at) {
  int depth = 0;
  for (size_t k = at; k < t.size(); ++k) {
    const std::string& x = t[k].text;
    if (IsOpen(x)) {
      ++depth;
    } else if (IsClose(x)) {
      if (depth == 0) return k;
      --depth;
    } else if (depth == 0 && (x == ";" || x == ",")) {
      if (x == ";") return k;
    }
  }
  return t.size();
}

// A `[` that opens a lambda rather than a subscript or an attribute.
bool OpensLambda(const std::vector<Token>& t, size_t k) {
  if (t[k].text != "[" || k == 0) return false;
  if (k + 1 < t.size() && t[k + 1].text == "[") return false;  // [[attribute]]
  const std::string& before = t[k - 1].text;
  return !(IsWord(before) || before == ")" || before == "]" || before == ">" || before == "0") ||
         before == "return" || before == "co_return" || before == "co_await" || before == "co_yield";
}

struct Finding {
  std::string file;
  int line;
  std::string what;
};

void Check(const std::string& path, const Rules& rules, std::vector<Finding>& findings) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::vector<Token> t = Tokens(Blank(buffer.str()));
  std::set<std::pair<int, std::string>> seen;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].text != "co_await") continue;
    std::string condition;
    const size_t begin = FullExpressionStart(t, i, &condition);
    const size_t end = FullExpressionEnd(t, i);
    auto report = [&](const std::string& what) {
      if (seen.insert({t[i].line, what}).second) findings.push_back({path, t[i].line, what});
    };
    if (rules.conditions && !condition.empty())
      report("an await in the condition of `" + condition + "`: await into a variable in a statement of its own first");
    for (size_t k = begin; k < end; ++k) {
      if (rules.conditional && t[k].text == "?")
        report("an await beside `?:`: choose the value in a statement of its own first");
      if (rules.closures && OpensLambda(t, k))
        report("an await beside a closure: make the closure in a statement of its own first");
      if (rules.braced && t[k].text == "{" && k > begin && (IsWord(t[k - 1].text) || t[k - 1].text == ">") &&
          !IsKeyword(t[k - 1].text))
        report("an await beside a braced temporary (`" + t[k - 1].text +
               "{...}`): make the value in a statement of its own first");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: coroutine_shape_check <compiler-id> <major-version> <folder>...\n";
    return 2;
  }
  const std::string compiler = argv[1];
  const int major = std::atoi(argv[2]);
  Rules rules;
  // g++ 12 (the shape program's findings): an await in a condition resumes an
  // overwritten frame; a temporary of a ?: operand, a closure or a braced
  // aggregate beside an await is destroyed twice. The check cannot see types,
  // so it refuses every ?:, closure and braced value beside an await.
  if (compiler == "GNU" && major < 13) rules = {true, true, true, true};
  std::vector<Finding> findings;
  size_t files = 0;
  for (int a = 3; a < argc; ++a) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[a])) {
      const std::string p = entry.path().string();
      if (!entry.is_regular_file() || !(p.ends_with(".cpp") || p.ends_with(".h"))) continue;
      ++files;
      Check(p, rules, findings);
    }
  }
  for (const Finding& f : findings) std::cout << f.file << ":" << f.line << ": " << f.what << "\n";
  std::cout << files << " files read, " << findings.size() << " shape(s) refused for " << compiler << " " << major
            << "\n";
  if (!findings.empty())
    std::cout << "This compiler builds these shapes wrongly (client/tests/coroutines shows how): write each await "
                 "as a statement of its own, its value in a variable, and test the variable.\n";
  return findings.empty() ? 0 : 1;
}
