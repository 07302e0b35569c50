#!/usr/bin/env python3
"""scripts/call_walk and its tracer (testing/call_trace.c): what the tracer records of a small
instrumented program, and how the walk counts files and hops from a record."""

import importlib.machinery
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CC = os.environ.get("CC") or "cc"


def load_call_walk():
    loader = importlib.machinery.SourceFileLoader("call_walk",
                                                  os.path.join(ROOT, "scripts", "call_walk"))
    spec = importlib.util.spec_from_loader("call_walk", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


call_walk = load_call_walk()

# Leaf is called from two places and twice from one; Worker runs on a thread of its own, started
# while Spawn is on the main thread's stack; Stop is where a stopped recording ends.
PROGRAM = r"""
#include <pthread.h>
void Leaf(void) {}
void Twice(void) { Leaf(); Leaf(); }
void* Worker(void* unused) { Leaf(); return unused; }
void Spawn(void) {
    pthread_t thread;
    pthread_create(&thread, 0, Worker, 0);
    pthread_join(thread, 0);
}
void Stop(void) { Leaf(); }
void After(void) {}
int main(void) { Twice(); Twice(); Spawn(); Stop(); After(); return 0; }
"""


class TracerRecord(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="call_walk_test.")
        folder = cls.folder.name
        tracer = os.path.join(folder, "libtrace.so")
        subprocess.run([CC, "-shared", "-fPIC", "-O2", "-o", tracer,
                        os.path.join(ROOT, "testing", "call_trace.c"), "-ldl", "-pthread"],
                       check=True)
        source = os.path.join(folder, "program.c")
        with open(source, "w") as out:
            out.write(PROGRAM)
        cls.program = os.path.join(folder, "program")
        subprocess.run([CC, "-O0", "-fPIE", "-pie", "-finstrument-functions", "-o",
                        cls.program, source, tracer, "-Wl,-rpath," + folder, "-pthread"],
                       check=True)
        cls.names = {}
        symbols = subprocess.run(["nm", "--defined-only", cls.program],
                                 stdout=subprocess.PIPE, text=True, check=True).stdout
        for line in symbols.split("\n"):
            fields = line.split()
            if len(fields) == 3:
                cls.names[int(fields[0], 16)] = fields[2]
        cls.offsets = {name: offset for offset, name in cls.names.items()}

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def run_traced(self, stop=None):
        """The header and the calls (caller name or None, callee name) of one run."""
        out = os.path.join(self.folder.name, "calls.txt")
        if os.path.exists(out):
            os.remove(out)
        env = dict(os.environ, ORVANE_CALL_TRACE_OUT=out)
        if stop is not None:
            env["ORVANE_CALL_TRACE_STOP"] = "%x" % self.offsets[stop]
        subprocess.run([self.program], env=env, check=True)
        with open(out) as trace:
            lines = trace.read().splitlines()
        calls = []
        for line in lines[1:]:
            caller_object, caller_offset, callee_object, callee_offset = line.split(" ")
            for obj in (caller_object, callee_object):
                self.assertIn(obj, ("-", os.path.realpath(self.program)))
            caller = None if caller_object == "-" else self.names[int(caller_offset, 16)]
            calls.append((caller, self.names[int(callee_offset, 16)]))
        return lines[0], calls

    def test_each_call_once_in_the_order_of_its_first_occurrence(self):
        header, calls = self.run_traced()
        self.assertEqual(header, "# orvane call trace: complete")
        # The thread's start has no caller: each thread has a stack of its own.
        self.assertEqual(calls, [(None, "main"), ("main", "Twice"), ("Twice", "Leaf"),
                                 ("main", "Spawn"), (None, "Worker"), ("Worker", "Leaf"),
                                 ("main", "Stop"), ("Stop", "Leaf"), ("main", "After")])

    def test_the_recording_ends_with_the_first_call_of_the_stop_function(self):
        header, calls = self.run_traced(stop="Stop")
        self.assertEqual(header, "# orvane call trace: stopped")
        self.assertEqual(calls[-1], ("main", "Stop"))
        self.assertNotIn(("Stop", "Leaf"), calls)

    def test_nothing_is_written_without_an_output_file(self):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith("ORVANE_CALL_TRACE")}
        before = sorted(os.listdir(self.folder.name))
        subprocess.run([self.program], env=env, cwd=self.folder.name, check=True)
        self.assertEqual(sorted(os.listdir(self.folder.name)), before)


def walk_of(calls, leave_out=()):
    """A Walk over calls written as "function@file" (None for no caller), without the calls
    into the functions named in leave_out."""
    keys = {}

    def key(text):
        if text is None:
            return None
        name, path = text.split("@")
        return keys.setdefault((name, path), ("object", len(keys)))

    record = [(key(a), key(b)) for a, b in calls]
    resolved = {k: named + (0,) for named, k in keys.items()}
    return call_walk.Walk(record, resolved,
                          {k for (name, _), k in keys.items() if name in leave_out})


class WalkCount(unittest.TestCase):
    # (what, calls, files entered, hops in order, hops before the service's START)
    CASES = [
        ("calls inside one file are no hop",
         [(None, "main@a.cpp"), ("main@a.cpp", "F@a.cpp"), ("F@a.cpp", "G@a.cpp")],
         ["a.cpp"], [], 0),
        ("a pair of files is one hop however many functions call across it",
         [(None, "main@a.cpp"), ("main@a.cpp", "F@b.cpp"), ("main@a.cpp", "G@b.cpp"),
          ("F@b.cpp", "H@c.h")],
         ["a.cpp", "b.cpp", "c.h"], [("a.cpp", "b.cpp"), ("b.cpp", "c.h")], 2),
        ("a hop back is a hop of its own",
         [(None, "main@a.cpp"), ("main@a.cpp", "F@b.cpp"), ("F@b.cpp", "G@a.cpp")],
         ["a.cpp", "b.cpp"], [("a.cpp", "b.cpp"), ("b.cpp", "a.cpp")], 2),
        ("what runs before main is not part of the walk",
         [(None, "Init@s.cpp"), ("Init@s.cpp", "F@b.cpp"), (None, "main@a.cpp"),
          ("main@a.cpp", "G@a.cpp")],
         ["a.cpp"], [], 0),
        ("a thread's start enters its file without a hop",
         [(None, "main@a.cpp"), (None, "Run@t.cpp"), ("Run@t.cpp", "F@a.cpp")],
         ["a.cpp", "t.cpp"], [("t.cpp", "a.cpp")], 1),
        ("hops first made after the service is handed START are after it, even between files "
         "met before",
         [(None, "main@a.cpp"), ("main@a.cpp", "F@b.cpp"), ("main@a.cpp", "PM_MAIN@s.cpp"),
          ("PM_MAIN@s.cpp", "G@b.cpp"), ("main@a.cpp", "H@b.cpp"), ("H@b.cpp", "K@a.cpp")],
         ["a.cpp", "b.cpp", "s.cpp"],
         [("a.cpp", "b.cpp"), ("a.cpp", "s.cpp"), ("s.cpp", "b.cpp"), ("b.cpp", "a.cpp")], 1),
    ]

    def test_cases(self):
        for what, calls, files, hops, before in self.CASES:
            with self.subTest(what):
                walk = walk_of(calls)
                self.assertEqual(walk.files, files)
                self.assertEqual([(a, b) for a, b, _, _ in walk.hops], hops)
                self.assertEqual(len(walk.before_start()), before)

    def test_a_hop_keeps_every_call_that_makes_it(self):
        walk = walk_of([(None, "main@a.cpp"), ("main@a.cpp", "F@b.cpp"),
                        ("main@a.cpp", "G@b.cpp"), ("G@b.cpp", "H@b.cpp")])
        self.assertEqual(walk.hops[0][3], [("main", "F"), ("main", "G")])

    def test_left_out_functions_take_their_calls_in_but_keep_theirs_out(self):
        walk = walk_of([(None, "main@a.cpp"), ("main@a.cpp", "Made@b.h"),
                        ("Made@b.h", "Member@c.cpp")], leave_out={"Made"})
        self.assertEqual(walk.files, ["a.cpp", "c.cpp"])
        self.assertEqual([(a, b) for a, b, _, _ in walk.hops], [("b.h", "c.cpp")])

    def test_hops_split_by_the_side_of_each_end(self):
        walk = walk_of([(None, "main@apps/orvane/cli/main.cpp"),
                        ("main@apps/orvane/cli/main.cpp", "Run@apps/orvane/play/run.cpp"),
                        ("Run@apps/orvane/play/run.cpp", "Export@sound/exports.cpp"),
                        ("Export@sound/exports.cpp", "Inner@sound/inner.cpp"),
                        ("Inner@sound/inner.cpp", "Handler@apps/orvane/play/run.cpp")])
        # within apps/orvane, apps/orvane -> libraries, libraries -> apps/orvane, libraries
        self.assertEqual(call_walk.side_counts(walk.hops), (1, 1, 1, 1))



class CompilerGenerated(unittest.TestCase):
    # (function as addr2line names it, shortened; the source line it starts at; the compiler's)
    CASES = [
        ("orvane::HostSettings::HostSettings()", "struct HostSettings {", True),
        ("orvane::HostSettings::~HostSettings()", "struct HostSettings {", True),
        ("orvane::HostSettings::operator=()", "struct HostSettings {", True),
        ("orvane::SoundHost::~SoundHost()", "SoundHost::~SoundHost() {", False),
        ("orvane::()::PlayRun::PlayRun()", "    explicit PlayRun(const RunSettings& settings)",
         False),
        ("zm::SinglyLinkedList<zm::NameEntry>::SinglyLinkedList()",
         "    SinglyLinkedList() = default;", False),
        ("zm::SinglyLinkedList<zm::NameEntry>::SinglyLinkedList()",
         "class SinglyLinkedList {", True),
        ("orvane::PrepareSounds()::{lambda()#1}::~basic_string()",
         "    auto check = [name](const Cue& cue) {", True),
        ("orvane::SoundHost::Start()", "struct SoundHost {", False),
        ("orvane::()::PlayRun::Run()::{lambda()#1}::operator()()",
         "        if (!host_.Start(", False),
        ("_GLOBAL__sub_I_clock.cpp", "", True),
        ("main", "int main(int argc, char** argv) {", False),
    ]

    def test_cases(self):
        for name, line, generated in self.CASES:
            with self.subTest(name=name, line=line):
                self.assertEqual(call_walk.compiler_generated(name, line), generated)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
