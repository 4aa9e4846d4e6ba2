#!/usr/bin/env python3
"""The house checks find what they are for: each is run on a small tree made for the case and
must name the breach (or pass a clean tree). Run by CTest as `house_checks_find_breaches`."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def run(script, tree):
    """Writes `tree` ({path: text}) into a fresh folder and runs the check on it."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as fh:
                fh.write(text)
        done = subprocess.run([sys.executable, os.path.join(HERE, script), root],
                              capture_output=True, text=True)
        return done.returncode, done.stdout


class AppIncludes(unittest.TestCase):
    CASES = [
        {"name": "a clean tree passes",
         "tree": {"app/core/Model.h": '#include <string>\n#include "marquill/data/X.h"\n',
                  "app/gui/Window.h": '#include "Model.h"\n',
                  "app/main.cpp": '#include "Window.h"\n'},
         "status": 0, "says": []},
        {"name": "a model header that includes a window header",
         "tree": {"app/core/Model.h": '// x\n#include "Window.h"\n',
                  "app/gui/Window.h": "\n"},
         "status": 1, "says": ["app/core/Model.h:2: includes the window header app/gui/Window.h"]},
        {"name": "a model source that reaches a window by a relative path",
         "tree": {"app/core/Model.cpp": '#include "../gui/Window.h"\n',
                  "app/gui/Window.h": "\n"},
         "status": 1, "says": ["app/core/Model.cpp:1: includes the window header"]},
        {"name": "a cycle through two folders",
         "tree": {"app/core/A.h": '#include "B.h"\n', "app/core/B.h": '#include "C.h"\n',
                  "app/core/C.h": '#include "A.h"\n'},
         "status": 1,
         "says": ["include cycle: app/core/A.h -> app/core/B.h -> app/core/C.h -> app/core/A.h"]},
        {"name": "a tree without the model folder is not taken as clean",
         "tree": {"app/Unit2.h": "\n"}, "status": 1, "says": ["nothing checked"]},
    ]

    def test_cases(self):
        for case in self.CASES:
            with self.subTest(case["name"]):
                status, out = run("check_app_includes.py", case["tree"])
                self.assertEqual(status, case["status"], out)
                for text in case["says"]:
                    self.assertIn(text, out)


class SqlHome(unittest.TestCase):
    CASES = [
        {"name": "SQL in a queries unit and the data layer passes",
         "tree": {"app/core/SlipQueries.cpp": 'auto s = u"SELECT count(*) FROM T_伝票";\n',
                  "platform/data/src/Db.cpp": 'auto s = "PRAGMA foreign_keys = ON";\n',
                  "app/gui/Window.cpp": '// SELECT in a comment\nauto m = u"select a printer";\n'
                                        "auto q = '\"';\n"},
         "status": 0, "says": []},
        {"name": "a window that reads a table",
         "tree": {"app/gui/Window.cpp": '\nauto s = u"SELECT 端数処理 FROM TM_自社 WHERE ID = 1";\n'},
         "status": 1, "says": ["app/gui/Window.cpp:2: SQL outside its queries unit"]},
        {"name": "an export that counts in lower case",
         "tree": {"app/core/Export.cpp": 'q.SetSQL(u"select cast(count(*) as integer) from T_伝票");\n'},
         "status": 1, "says": ["app/core/Export.cpp:1:"]},
        {"name": "a statement written a clause per literal",
         "tree": {"app/core/Unit2.cpp": 'f({u"select",\n u" T_伝票.伝票番号,",\n u" from T_伝票"});\n'},
         "status": 1, "says": ["app/core/Unit2.cpp:1:", "app/core/Unit2.cpp:3:"]},
        {"name": "a raw string that writes a row",
         "tree": {"report/src/X.cpp": 'auto s = R"sql(\nDELETE FROM T_明細)sql";\n'},
         "status": 1, "says": ["report/src/X.cpp:1:"]},
    ]

    def test_cases(self):
        for case in self.CASES:
            with self.subTest(case["name"]):
                status, out = run("check_sql_home.py", case["tree"])
                self.assertEqual(status, case["status"], out)
                for text in case["says"]:
                    self.assertIn(text, out)


if __name__ == "__main__":
    unittest.main()
