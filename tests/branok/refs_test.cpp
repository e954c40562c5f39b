// The reference export of -c -x, run in-process on small files: the role
// and scope of every name, and that every line's PATH:LINE:COL names the
// byte where its NAME stands and its TEXT is that whole line.
#include <gtest/gtest.h>

#include <sstream>

#include "run_state.h"
#include "test_machine.h"

using namespace branok;

namespace {

struct ExportLine {
  std::string path;
  int line = 0, col = 0;
  std::string name, role, scope, text;
};

// Splits a line on its first three colons, then on blanks.
ExportLine parse_line(const std::string& s) {
  ExportLine e;
  size_t c1 = s.find(':'), c2 = s.find(':', c1 + 1), c3 = s.find(':', c2 + 1);
  e.path = s.substr(0, c1);
  e.line = std::stoi(s.substr(c1 + 1, c2 - c1 - 1));
  e.col = std::stoi(s.substr(c2 + 1, c3 - c2 - 1));
  std::string rest = s.substr(c3 + 2);
  size_t b1 = rest.find(' '), b2 = rest.find(' ', b1 + 1), b3 = rest.find(' ', b2 + 1);
  e.name = rest.substr(0, b1);
  e.role = rest.substr(b1 + 1, b2 - b1 - 1);
  e.scope = rest.substr(b2 + 1, b3 - b2 - 1);
  e.text = b3 == std::string::npos ? "" : rest.substr(b3 + 1);
  return e;
}

std::vector<ExportLine> run_export(const branok_test::TempDir& dir,
                                   std::vector<std::string> args) {
  branok_test::QuietMachine m;
  m.cwd = dir.path();
  std::vector<std::string> all = {"branok", "-c", "-x", "refs.txt"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(&a[0]);
  EXPECT_EQ(branok_main(static_cast<int>(argv.size()), argv.data(), m), 0) << m.console_text;
  std::istringstream in(dir.read("refs.txt"));
  std::vector<ExportLine> lines;
  for (std::string s; std::getline(in, s);) lines.push_back(parse_line(s));
  return lines;
}

// "name role scope" for every line, blank-separated.
std::string roles_of(const std::string& source, std::vector<std::string> flags = {}) {
  branok_test::TempDir dir;
  dir.write("in.c", source);
  dir.write("h.h", "int in_h;\n");
  flags.push_back("in.c");
  std::string got;
  for (const ExportLine& e : run_export(dir, flags))
    got += (got.empty() ? "" : ", ") + e.name + " " + e.role + " " + e.scope;
  return got;
}

}  // namespace

TEST(Export, TheRoleAndScopeOfEveryName) {
  struct {
    const char* source;
    const char* roles;
  } cases[] = {
      // macro, include, member, tag, use
      {"#define M(a) f(a)\n#undef M\n", "M macro -, a use -, f call -, a use -, M macro -"},
      {"s.a = p->b;", "s use -, a member -, p use -, b member -"},
      {"struct s *x; union u; enum e { A };", "s tag -, x use -, u tag -, e tag -, A use -"},
      // definitions, prototypes and calls
      {"int f(int x) { return g(x); }", "f def -, x use -, g call f, x use f"},
      {"static int f(int x);\nint a(void), b(int);", "f decl -, x use -, a decl -, b decl -"},
      {"int x = f(1), y;", "x use -, f call -, y use -"},
      {"int f(a, b) int a; char *b; { return a; }",
       "f def -, a use -, b use -, a use -, b use -, a use f"},
      {"int (f) (int a) { return a; }", "f def -, a use -, a use f"},
      {"int (*fp)(int); int (*g(int s))(void);", "fp use -, g call -, s use -"},
      {"FOO(x);\nvoid g(void) { FOO(x); }", "FOO decl -, x use -, g def -, FOO call g, x use g"},
      {"int f(void) __attribute__((noreturn));\nint p(const char *s) __THROW;",
       "f decl -, __attribute__ call -, noreturn use -, p decl -, s use -, __THROW use -"},
      {"void f(void) NORETURN { }", "f def -, NORETURN use -"},
      // scope: nested braces, braces in literals and comments
      {"void f(void) { if (1) { { x; } } y; } z;", "f def -, x use f, y use f, z use -"},
      {"void f(void) { s = \"}\"; c = '}'; /* } */ // }\n x; }\ny;",
       "f def -, s use f, c use f, x use f, y use -"},
      // #if arms that open a brace twice, extern "C"
      {"#ifdef X\nint f(int a) {\n#else\nint f(int a, int b) {\n#endif\n  a;\n}\nint g(void) { }",
       "X use -, f def -, a use -, f def -, a use -, b use -, a use f, g def -"},
      {"extern \"C\" {\nint g(void) { return h(); }\n}\nint k;", "g def -, h call g, k use -"},
      // directives keep to their line
      {"#if defined(X) && Y\n#endif\nvoid f(void) {\n#define Z 1\n}",
       "defined call -, X use -, Y use -, f def -, Z macro f"},
  };
  for (const auto& c : cases) EXPECT_EQ(roles_of(c.source), c.roles) << c.source;
}

TEST(Export, KeywordsWithROnlyAndIncludesWithI) {
  EXPECT_EQ(roles_of("int x;"), "x use -");
  EXPECT_EQ(roles_of("int x; struct s;", {"-r"}), "int keyword -, x use -, struct keyword -, s tag -");
  EXPECT_EQ(roles_of("#include \"h.h\"\n#include <none.h>\n"), "");
  EXPECT_EQ(roles_of("#include \"h.h\"\n#include <none.h>\nint z;", {"-i"}),
            "h.h include -, in_h use -, none.h include -, z use -");
}

TEST(Export, EveryLineNamesTheByteWhereItsNameStands) {
  branok_test::TempDir dir;
  // Tabs, UTF-8 names and text, carriage returns before line ends, a lone
  // one inside a line, names at the ends of lines, an include whose name
  // holds a blank, a nested file, a last line without a line end.
  const std::string main_c =
      "#include \"sub dir/x y.h\"\r\n"
      "\tint\tcaf\xc3\xa9 = 1; /* \xc3\xa9t\xc3\xa9 */ int \xc3\xb1 = caf\xc3\xa9;\r\n"
      "static int f(int a)\r\n"
      "{\r\n"
      "    return a\r+ g(a) + s.m + p->n;   \r\n"
      "}\n"
      "int last";
  dir.write("main.c", main_c);
  std::system("mkdir -p 'sub dir'");
  dir.write("sub dir/x y.h", "extern int\tg(int);\n#define Q(x) (x)\n");
  std::vector<ExportLine> lines = run_export(dir, {"-i", "-r", "main.c"});
  ASSERT_GT(lines.size(), 20u);
  int checked = 0;
  for (const ExportLine& e : lines) {
    std::string file = dir.read(e.path);
    // The physical lines of the file, a line feed ending each, a carriage
    // return before it no part of the line.
    std::vector<std::string> phys;
    std::istringstream in(file);
    for (std::string s; std::getline(in, s);) {
      if (!s.empty() && s.back() == '\r') s.pop_back();
      phys.push_back(s);
    }
    ASSERT_GE(e.line, 1) << e.name;
    ASSERT_LE(static_cast<size_t>(e.line), phys.size()) << e.name;
    const std::string& text = phys[static_cast<size_t>(e.line - 1)];
    EXPECT_EQ(e.text, text) << e.path << ":" << e.line;
    std::string name = e.name;
    for (size_t at; e.role == "include" && (at = name.find("%20")) != std::string::npos;)
      name.replace(at, 3, " ");
    EXPECT_EQ(text.substr(static_cast<size_t>(e.col - 1), name.size()), name)
        << e.path << ":" << e.line << ":" << e.col;
    ++checked;
  }
  EXPECT_EQ(lines.front().path, "main.c");
  EXPECT_EQ(lines.front().name, "sub%20dir/x%20y.h");
  EXPECT_EQ(lines[1].path, "sub dir/x y.h");
  EXPECT_EQ(lines.back().name, "last");
  EXPECT_GT(checked, 20);
}

TEST(QuietHeaders, TheLogRecordsEachBracketedIncludePassedOver) {
  branok_test::TempDir dir;
  dir.write("main.c", "#include <stdio.h>\n#include <none/x.h>\n#include <stdio.h>\n");
  branok_test::QuietMachine m;
  m.cwd = dir.path();
  std::vector<std::string> all = {"branok", "-c", "-i", "-e", "-o", "out.lst", "main.c"};
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(&a[0]);
  ASSERT_EQ(branok_main(static_cast<int>(argv.size()), argv.data(), m), 0);
  EXPECT_EQ(m.console_text.find("Unable to open"), std::string::npos) << m.console_text;
  EXPECT_NE(m.console_text.find("Headers passed over: 3\n"), std::string::npos);
  std::string log = dir.read("BRANOK.LOG");
  for (const char* record : {"\nHeader not found: <stdio.h> (included at main.c:1)\n",
                             "\nHeader not found: <none/x.h> (included at main.c:2)\n",
                             "\nHeader not found: <stdio.h> (included at main.c:3)\n"})
    EXPECT_NE(log.find(record), std::string::npos) << record;
}
