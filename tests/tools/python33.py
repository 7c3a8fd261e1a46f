"""What Assetto Corsa's own Python (CPython 3.3, 64-bit, its library in system/x64/python33.zip)
can run: the syntax of Python 3.3, and the modules it has.

problems(source) lists what in `source` that Python cannot run: syntax that came after 3.3, and
imports of modules that it lacks. Whatever parses here (with a later Python) and is not listed
parses there.
"""

import ast
import io
import tokenize

# Modules built into its python33.dll (PC/config.c of CPython 3.3 for Windows).
BUILT_IN = {
    "_ast", "_bisect", "_codecs", "_collections", "_csv", "_datetime", "_functools", "_heapq", "_imp",
    "_io", "_json", "_locale", "_lsprof", "_md5", "_opcode", "_operator", "_pickle", "_random", "_sha1",
    "_sha256", "_sha512", "_sre", "_string", "_struct", "_symtable", "_thread", "_warnings", "_weakref",
    "_winapi", "array", "atexit", "audioop", "binascii", "builtins", "cmath", "errno", "faulthandler", "gc",
    "itertools", "marshal", "math", "mmap", "msvcrt", "nt", "parser", "signal", "sys", "time", "winreg",
    "xxsubtype", "zipimport", "zlib",
}

# Pure-Python modules of its library that need nothing beyond BUILT_IN and each other. Only those
# an app of ours may want are listed; subprocess needs _winapi, msvcrt, signal, threading and
# traceback on Windows, all here.
LIBRARY = {
    "abc", "base64", "bisect", "calendar", "codecs", "collections", "configparser", "copy", "datetime",
    "encodings", "fnmatch", "functools", "genericpath", "glob", "heapq", "io", "json",
    "keyword", "linecache", "locale", "ntpath", "numbers", "operator", "os", "platform", "posixpath",
    "random", "re", "reprlib", "shutil", "sre_compile", "sre_constants", "sre_parse", "stat", "string",
    "struct", "subprocess", "tempfile", "textwrap", "threading", "time", "token", "tokenize", "traceback",
    "types", "warnings", "weakref",
}

# The game's own modules, given to every app.
GAME = {"ac", "acsys"}

# What apps found missing: native modules (.pyd) that the game does not ship, and the modules
# built on them.
MISSING = {
    "_bz2", "_ctypes", "_decimal", "_elementtree", "_hashlib", "_lzma", "_msi", "_multiprocessing",
    "_overlapped", "_socket", "_sqlite3", "_ssl", "_tkinter", "asyncio", "ctypes", "multiprocessing",
    "pyexpat", "select", "socket", "sqlite3", "ssl", "tkinter", "unicodedata", "winsound",
}

AVAILABLE = BUILT_IN | LIBRARY | GAME


def _syntax_problems(tree):
    found = []

    def later(node, what, version):
        found.append("line {0}: {1} (Python {2})".format(getattr(node, "lineno", "?"), what, version))

    for node in ast.walk(tree):
        if isinstance(node, ast.JoinedStr):
            later(node, "f-string", "3.6")
        elif isinstance(node, ast.AnnAssign):
            later(node, "annotated assignment", "3.6")
        elif isinstance(node, (ast.AsyncFunctionDef, ast.AsyncFor, ast.AsyncWith, ast.Await)):
            later(node, "async or await", "3.5")
        elif isinstance(node, ast.NamedExpr):
            later(node, "assignment expression :=", "3.8")
        elif isinstance(node, ast.BinOp) and isinstance(node.op, ast.MatMult):
            later(node, "operator @", "3.5")
        elif isinstance(node, ast.Match):
            later(node, "match statement", "3.10")
        elif hasattr(ast, "TryStar") and isinstance(node, ast.TryStar):
            later(node, "except*", "3.11")
        elif isinstance(node, (ast.FunctionDef, ast.Lambda)):
            arguments = node.args
            if arguments.posonlyargs:
                later(node, "positional-only parameters", "3.8")
            if isinstance(node, ast.FunctionDef):
                every = arguments.posonlyargs + arguments.args + arguments.kwonlyargs
                every += [a for a in (arguments.vararg, arguments.kwarg) if a is not None]
                if node.returns is not None or any(a.annotation is not None for a in every):
                    later(node, "annotation", "3.0 for parameters; kept out of the app")
                for decorator in node.decorator_list:
                    if not _plain_decorator(decorator):
                        later(decorator, "decorator expression", "3.9")
        elif isinstance(node, ast.ClassDef):
            for decorator in node.decorator_list:
                if not _plain_decorator(decorator):
                    later(decorator, "decorator expression", "3.9")
        elif isinstance(node, ast.Call):
            starred = [i for i, a in enumerate(node.args) if isinstance(a, ast.Starred)]
            if len(starred) > 1 or (starred and starred[0] != len(node.args) - 1):
                later(node, "several or early *arguments in a call", "3.5")
            double = [i for i, k in enumerate(node.keywords) if k.arg is None]
            if len(double) > 1 or (double and double[0] != len(node.keywords) - 1):
                later(node, "several or early **arguments in a call", "3.5")
        elif isinstance(node, ast.Dict) and any(key is None for key in node.keys):
            later(node, "** in a dict display", "3.5")
        elif isinstance(node, (ast.List, ast.Tuple, ast.Set)) and isinstance(getattr(node, "ctx", ast.Load()), ast.Load):
            # (return *a, b and yield *a, b: 3.8)
            if any(isinstance(e, ast.Starred) for e in node.elts):
                later(node, "* in a display", "3.5")
        elif isinstance(node, ast.comprehension) and node.is_async:
            later(node, "async comprehension", "3.6")
    return found


def _plain_decorator(node):
    """A dotted name, possibly called: what a decorator was before 3.9."""
    if isinstance(node, ast.Call):
        node = node.func
    while isinstance(node, ast.Attribute):
        node = node.value
    return isinstance(node, ast.Name)


def _token_problems(source):
    found = []
    for token in tokenize.generate_tokens(io.StringIO(source).readline):
        if token.type == tokenize.NUMBER and "_" in token.string:
            found.append("line {0}: _ in a number (Python 3.6)".format(token.start[0]))
    return found


def _import_problems(tree):
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            names = [alias.name for alias in node.names]
        elif isinstance(node, ast.ImportFrom):
            if node.level:
                found.append("line {0}: relative import".format(node.lineno))
                continue
            names = [node.module]
        else:
            continue
        for name in names:
            top = name.split(".")[0]
            if top in MISSING:
                found.append("line {0}: {1} is missing from the game's Python".format(node.lineno, name))
            elif top not in AVAILABLE:
                found.append("line {0}: {1} is not known to be in the game's Python".format(node.lineno, name))
    return found


def problems(source):
    try:
        tree = ast.parse(source)
    except SyntaxError as error:
        return ["line {0}: {1}".format(error.lineno, error.msg)]
    return _syntax_problems(tree) + _token_problems(source) + _import_problems(tree)
