#!/usr/bin/env python3
"""keycheck-cli as scripts, terminals and other programs meet it: writes
seen through strace, pipes shared by parallel runs, FIFOs and leases,
terminals, standard input, the summary and running out of memory.
   cli_unix_test.py KEYCHECK_CLI DATA_DIR [--sanitized]"""
import fcntl
import glob
import json
import os
import pty
import re
import resource
import select
import signal
import subprocess
import sys
import tempfile
import time
import tty
import unittest

CLI = os.path.abspath(sys.argv[1])
DATA = os.path.abspath(sys.argv[2])
SANITIZED = "--sanitized" in sys.argv
FAILING = next((arg.split("=", 1)[1] for arg in sys.argv if arg.startswith("--failing-allocations=")), None)
PIPE_BUF = 4096
LINE_WRITER_BUFFER = 65536
GOLDEN_KEYS = sorted(glob.glob(os.path.join(DATA, "*.key")))
ACCEPTED = os.path.join(DATA, "accepted-mixed-breaks.key")
BAD = os.path.join(DATA, "bad-key.key")
NOT_A_NUMBER = os.path.join(DATA, "bad-line-bytes.key")


def contents(path):
    with open(path, "rb") as file:
        return file.read()


def run_within(kib, args, stdin=subprocess.DEVNULL):
    """Runs with at most kib KiB of address space."""
    limit = kib * 1024
    result = subprocess.run([CLI] + args, capture_output=True, timeout=60, stdin=stdin,
                            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))
    return result.returncode, result.stdout, result.stderr


def small_key_kib():
    """About the least address space in which a small key is checked."""
    return next(kib for kib in range(512, 65536, 64) if run_within(kib, [ACCEPTED])[0] == 0)


def run(args, stdin=subprocess.DEVNULL, **kwargs):
    result = subprocess.run([CLI] + args, stdin=stdin, capture_output=True, timeout=60, **kwargs)
    return result.returncode, result.stdout, result.stderr


# LeakSanitizer cannot work under ptrace, and would say so on stderr.
TRACED_ENV = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")


def traced(args, calls, **kwargs):
    """Runs under strace, tracing calls; the run's result and the trace's lines."""
    with tempfile.NamedTemporaryFile() as log:
        result = subprocess.run(["strace", "-qq", "-f", "-e", "trace=" + calls, "-e", "signal=none", "-s", "100000",
                                 "-o", log.name, CLI] + args, timeout=60, env=TRACED_ENV, **kwargs)
        with open(log.name, encoding="latin-1") as lines:
            return result, lines.read().splitlines()


def traced_writes(args, fd, **kwargs):
    """The sizes and texts of the program's writes to fd, as strace saw them."""
    _, trace = traced(args, "write", stdin=subprocess.DEVNULL, **kwargs)
    writes = []
    for line in trace:
        match = re.match(r'^(?:\d+ +)?write\(%d, "(.*)"(\.\.\.)?, \d+\) += (\d+)$' % fd, line)
        if match:
            writes.append((int(match.group(3)), match.group(1), match.group(2) is not None))
    return writes


def verdict_line(name, key):
    """The summary line that the single-file form's outcome for key calls for."""
    code, _, err = run([key])
    text = err.decode("latin-1").rstrip("\n")
    if code == 0:
        text = "accepted"
    elif code == 2:
        text = text.removeprefix("keycheck-cli: ")
    return code, "%s: %s" % (name, text)


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="keycheck-cli-")

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.dir])

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as out:
            out.write(data)
        return self.path(name)


class Messages(Scratch):
    def test_each_message_is_one_write(self):
        cases = [
            ("cannot open", ["missing-1"], 2, "keycheck-cli: Cannot open file missing-1\\n"),
            ("bad key", [BAD], 2, "Bad key : line no - 200\\n"),
            ("not a number", [NOT_A_NUMBER], 2, "keycheck-cli: '12\\377' is not a valid integer value\\n"),
            ("unknown option", ["-x"], 2, "keycheck-cli: unknown option '-x'\\nusage: keycheck-cli"),
            ("cannot write", ["--version"], 2, "keycheck-cli: cannot write the output\\n"),
        ]
        for name, args, fd, start in cases:
            with self.subTest(name), open("/dev/full" if name == "cannot write" else "/dev/null", "wb") as stdout:
                writes = traced_writes(args, fd, stdout=stdout, stderr=subprocess.DEVNULL)
                self.assertEqual(len(writes), 1, writes)
                self.assertTrue(writes[0][1].startswith(start), writes)

    def test_parallel_runs_sharing_stderr_keep_their_lines_whole(self):
        names = "".join("missing-%d\n" % i for i in range(1000))
        result = subprocess.run(["xargs", "-P", "4", "-I{}", CLI, "{}"], input=names.encode(),
                                capture_output=True, timeout=120)
        lines = result.stderr.decode().splitlines()
        torn = [line for line in lines if not re.fullmatch(r"keycheck-cli: Cannot open file missing-\d+", line)]
        self.assertEqual(len(lines), 1000)
        self.assertEqual(torn, [])

    def test_usage_errors_name_the_problem(self):
        _, usage, _ = run(["--help"])
        cases = [
            ([], "missing KEYFILE"),
            (["-s"], "missing KEYFILE"),
            (["--summary", "--"], "missing KEYFILE"),
            (["-x", ACCEPTED], "unknown option '-x'"),
            (["--frobnicate"], "unknown option '--frobnicate'"),
            ([ACCEPTED, BAD], "one KEYFILE at a time; use --summary for several"),
        ]
        for args, problem in cases:
            with self.subTest(args=args):
                code, out, err = run(args)
                self.assertEqual(code, 64)
                self.assertEqual(out, b"")
                self.assertEqual(err, b"keycheck-cli: " + problem.encode() + b"\n" + usage)

    def test_help_and_version_report_a_failed_write(self):
        for option in ["--help", "--version"]:
            with self.subTest(option), open("/dev/full", "wb") as full:
                result = subprocess.run([CLI, option], stdout=full, capture_output=False, stderr=subprocess.PIPE)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, b"keycheck-cli: cannot write the output\n")


class Output(Scratch):
    def test_a_listing_goes_out_in_one_write(self):
        with open(self.path("out"), "wb") as out:
            writes = traced_writes([ACCEPTED], 1, stdout=out)
        self.assertEqual(contents(self.path("out")), contents(ACCEPTED[:-4] + ".out"))
        self.assertEqual(len(writes), 1, [size for size, _, _ in writes])

    def key_at_length(self, length):
        """A copy of a key whose line is not a number, at a path of length
        bytes in the scratch folder, under folders of its own as needed."""
        folder = self.dir
        while length - len(folder) - 1 > 255:
            folder = os.path.join(folder, "d" * 200)
        os.makedirs(folder, exist_ok=True)
        name = os.path.join(folder, "k" * (length - len(folder) - 1))
        with open(name, "wb") as out:
            out.write(contents(NOT_A_NUMBER))
        return name

    def test_summary_writes_whole_records_within_pipe_buf(self):
        # What keycheck-cli(1) promises: every write holds whole records and at most
        # PIPE_BUF bytes, in each format; a record of PIPE_BUF bytes exactly
        # is one write.
        for option, end in [("-s", "\\n"), ("-sz", "\\0"), ("--json", "\\n")]:
            args = [option] + (["-s"] if option == "--json" else [])
            with self.subTest(option):
                # Keys whose line is not a number, at paths of lengths that
                # make records of up to PIPE_BUF bytes: the record holds the
                # path once, so each byte of it is a byte of the record.
                first = self.key_at_length(len(self.dir) + 2)
                short = len(run(args + [first])[1])
                longest = self.key_at_length(len(first) + PIPE_BUF - short)
                self.assertEqual(len(run(args + [longest])[1]), PIPE_BUF)
                names = [ACCEPTED, BAD, NOT_A_NUMBER, "missing", longest, longest[:1500]] * 60
                writes = traced_writes(args + names, 1, stdout=subprocess.PIPE)
                total = sum(size for size, _, _ in writes)
                self.assertEqual(total, len(run(args + names)[1]))
                self.assertLessEqual(len(writes), total // (PIPE_BUF // 2) + 1, "records written one at a time")
                self.assertIn(PIPE_BUF, [size for size, _, _ in writes])
                for size, text, cut in writes:
                    self.assertFalse(cut)
                    self.assertLessEqual(size, PIPE_BUF)
                    self.assertTrue(text.endswith(end), text[-40:])

    def test_parallel_runs_sharing_a_pipe_keep_their_records_whole(self):
        # Eight runs at once, records of up to PIPE_BUF bytes, in each format:
        # the JSON record, the longest, holds a name twice and some 110
        # bytes more. A longer record may be interleaved, as keycheck-cli(1)
        # says.
        names = ["missing-%d-%s" % (i, "x" * (i * 37 % 1950)) for i in range(400)] + [ACCEPTED, BAD] * 100
        for option, end in [("-s", b"\n"), ("-sz", b"\0"), ("--json", b"\n")]:
            args = [option] + (["-s"] if option == "--json" else [])
            with self.subTest(option):
                expected = set(run(args + names)[1].split(end)) - {b""}
                self.assertLessEqual(max(len(record) + 1 for record in expected), PIPE_BUF)
                result = subprocess.run(["xargs", "-0", "-P", "8", "-n", "7", CLI] + args, capture_output=True,
                                        input="\0".join(names).encode(), timeout=120)
                records = result.stdout.split(end)
                self.assertEqual(records[-1], b"")
                self.assertEqual(len(records) - 1, len(names))
                self.assertEqual(set(records[:-1]) - expected, set())

    def test_a_record_longer_than_the_buffer_goes_out_whole_after_the_others(self):
        # In writes of the buffer's size, since holding it whole would take
        # memory; the records around it keep writes of their own.
        long_line = self.write("long", b"7" * 100000 + b"\n")
        accepted = len(ACCEPTED + ": accepted\n")
        quoted = len(long_line + ": '" + "7" * 100000 + "' is not a valid integer value\n")
        cases = [
            ("summary", ["-s", ACCEPTED, long_line, ACCEPTED], 1, [accepted], quoted, [accepted]),
            ("message", ["-" + "x" * 70000], 2, [], len("keycheck-cli: unknown option '-" + "x" * 70000 + "'\n")
             + len(run(["--help"])[1]), []),
        ]
        for name, args, fd, before, length, after in cases:
            with self.subTest(name):
                sizes = [size for size, _, _ in traced_writes(args, fd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)]
                middle = sizes[len(before):len(sizes) - len(after)]
                self.assertEqual((sizes[:len(before)], sizes[len(sizes) - len(after):]), (before, after))
                self.assertEqual(sum(middle), length)
                self.assertTrue(all(size == LINE_WRITER_BUFFER for size in middle[:-1]), sizes)


    def test_non_blocking_output_is_waited_for(self):
        # Each stream a pipe left non-blocking, read slowly: a full pipe is
        # no failed write.
        huge = self.write("huge", b"7" * 1048574 + b"\n")
        cases = [
            ("stdout", ["-s"] + [ACCEPTED] * 20000, 1,
             (ACCEPTED + ": accepted\n").encode() * 20000),
            ("stderr", [huge], 2, b"keycheck-cli: '" + b"7" * 1048574 + b"' is not a valid integer value\n"),
        ]
        for name, args, fd, expected in cases:
            with self.subTest(name):
                reader, writer = os.pipe()
                os.set_blocking(writer, False)
                streams = {1: subprocess.DEVNULL, 2: subprocess.DEVNULL}
                streams[fd] = writer
                process = subprocess.Popen([CLI] + args, stdin=subprocess.DEVNULL, stdout=streams[1],
                                           stderr=streams[2])
                os.close(writer)
                got = b""
                with os.fdopen(reader, "rb", buffering=0) as slow:
                    while True:
                        chunk = slow.read(4096)
                        if not chunk:
                            break
                        got += chunk
                        time.sleep(0.0005)
                self.assertEqual(process.wait(timeout=60), 0 if fd == 1 else 2)
                self.assertEqual(len(got), len(expected))
                self.assertEqual(got, expected)


class SpecialFiles(Scratch):
    def test_only_regular_files_are_opened(self):
        fifo = self.path("fifo")
        os.mkfifo(fifo)
        for name in [fifo, "/dev/zero", self.dir]:
            with self.subTest(name):
                result, trace = traced([name], "open,openat", capture_output=True)
                opens = [line for line in trace if '"%s"' % name in line]
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, b"keycheck-cli: Cannot open file " + name.encode() + b"\n")
                self.assertEqual(opens, [])

    def test_a_file_under_a_lease_is_waited_for(self):
        key = self.write("leased", contents(ACCEPTED))
        holder = os.open(key, os.O_RDONLY)
        breaks = []

        def let_go(signum, frame):
            breaks.append(signum)
            fcntl.fcntl(holder, fcntl.F_SETLEASE, fcntl.F_UNLCK)

        previous = signal.signal(signal.SIGIO, let_go)
        try:
            try:
                fcntl.fcntl(holder, fcntl.F_SETLEASE, fcntl.F_WRLCK)
            except OSError as error:
                self.skipTest("this file system grants no leases: %s" % error)
            code, out, err = run([key])
        finally:
            signal.signal(signal.SIGIO, previous)
            os.close(holder)
        self.assertEqual(breaks, [signal.SIGIO], "the lease was never broken")
        self.assertEqual((code, err), (0, b""))
        self.assertEqual(out, contents(ACCEPTED[:-4] + ".out"))


class Summary(Scratch):
    def test_agrees_with_the_single_file_form_on_every_golden_file(self):
        keys = GOLDEN_KEYS + [os.path.join(DATA, "missing.key")]
        expected = [verdict_line(key, key) for key in keys]
        code, out, err = run(["--summary"] + keys + keys[:3])
        self.assertEqual(err, b"")
        self.assertEqual(out.decode("latin-1").splitlines(), [line for _, line in expected + expected[:3]])
        self.assertEqual(code, 2)

    def test_names_that_could_forge_a_line_are_escaped_as_sha256sum_does(self):
        # The lines read back give every name and its verdict, whatever the
        # name holds; a name without \\, LF or CR is written as it is.
        bad = contents(BAD)
        cases = [
            ("hidden.key: accepted\ninnocent.key", bad, "\\hidden.key: accepted\\ninnocent.key: Bad key : line no - 200"),
            ("back\\slash", contents(ACCEPTED), "\\back\\\\slash: accepted"),
            ("carriage\rreturn", contents(ACCEPTED), "\\carriage\\rreturn: accepted"),
            ("missing\nname", None, "\\missing\\nname: Cannot open file missing\\nname"),
            ("plain name: quoted 'x'", bad, "plain name: quoted 'x': Bad key : line no - 200"),
        ]
        for name, data, line in cases:
            with self.subTest(name=name):
                if data is not None:
                    self.write(name, data)
                code, out, err = run(["-s", "--", name], cwd=self.dir)
                self.assertEqual((out.decode(), err), (line + "\n", b""))
                text = out.decode().rstrip("\n")
                if text.startswith("\\"):
                    text = re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "\\": "\\"}[m.group(1)], text[1:])
                self.assertTrue(text.startswith(name + ": "), text)
        names = [case[0] for case in cases if case[1] is not None]
        code, out, _ = run(["-s", "--"] + names, cwd=self.dir)
        hidden = [line for line in out.decode().splitlines() if not line.endswith(": accepted")]
        self.assertEqual(len(hidden), 2)
        self.assertTrue(hidden[0].startswith("\\hidden.key"), hidden)

    def test_one_file_messages_escape_names_as_the_summary_does(self):
        # A message on stderr may quote a name: one holding \\, LF or CR
        # could otherwise forge a line, such as a bad key's verdict under
        # status 2. The line form stays as it is for other names, whatever
        # the quoted line holds.
        forged = "x\nBad key : line no - 5"
        backslash_line = self.write("backslash line", b"1\\2\n")
        self.write("not\na number", contents(NOT_A_NUMBER))
        cases = [
            ([forged], 2, [b"\\keycheck-cli: Cannot open file x\\nBad key : line no - 5"]),
            (["--why", forged], 2, [b"\\keycheck-cli: Cannot open file x\\nBad key : line no - 5",
                                    b"\\keycheck-cli: why: no such file or directory"]),
            (["back\\slash"], 2, [b"\\keycheck-cli: Cannot open file back\\\\slash"]),
            (["carriage\rreturn"], 2, [b"\\keycheck-cli: Cannot open file carriage\\rreturn"]),
            (["--files0-from=" + forged], 2,
             [b"\\keycheck-cli: cannot read the list of names x\\nBad key : line no - 5"]),
            ([backslash_line], 2, [b"keycheck-cli: '1\\2' is not a valid integer value"]),
            (["not\na number"], 2, [b"\\keycheck-cli: '12\xff' is not a valid integer value"]),
            (["plain name"], 2, [b"keycheck-cli: Cannot open file plain name"]),
        ]
        for args, status, lines in cases:
            with self.subTest(args=args):
                code, out, err = run(["--"] + args if args[0][0] != "-" else args, cwd=self.dir)
                self.assertEqual((code, err), (status, b"".join(line + b"\n" for line in lines)))
                self.assertNotIn(b"Bad key : line no - 5", err.splitlines())

    def test_verdicts_made_are_written_before_a_file_that_may_wait(self):
        # Standard input and a file reporting no size (/proc/kmsg waits for
        # the kernel) may block: what is held is written before they are
        # read. Other files are read at once, so the lines stay gathered.
        other = self.write("other", contents(BAD))
        accepted = ACCEPTED + ": accepted\n"
        cases = [
            ("standard input", [ACCEPTED, "-", other], ["^read\\(0,"], [accepted]),
            ("a /proc file", [ACCEPTED, "/proc/self/stat", other], ['^(open|openat)\\(.*"/proc/self/stat"'],
             [accepted]),
            ("regular files", [ACCEPTED, other, ACCEPTED], [], []),
            ("--line-buffered", ["--line-buffered", ACCEPTED, other, ACCEPTED], [],
             [accepted, other + ": Bad key : line no - 200\n"]),
        ]
        for name, args, waits, first_writes in cases:
            with self.subTest(name):
                result, trace = traced(["-s"] + args, "read,write,open,openat", stdin=subprocess.DEVNULL,
                                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
                events = [re.sub(r"^\d+ +", "", line) for line in trace]
                events = [line for line in events if re.match(r"^(read\(0,|write\(1,|open)", line)]
                writes = [re.match(r'^write\(1, "(.*)", \d+\)', line).group(1) for line in events
                          if line.startswith("write(1,")]
                self.assertEqual(writes[:len(first_writes)], [w.replace("\n", "\\n") for w in first_writes])
                self.assertEqual(len(writes), len(first_writes) + 1, writes)
                for wait in waits:
                    waiting = next(i for i, line in enumerate(events) if re.match(wait, line))
                    self.assertTrue(events[waiting - 1].startswith("write(1,"), events[waiting - 3:waiting + 1])

    def test_a_verdict_is_read_while_standard_input_waits(self):
        # The caller sees the first verdict before it sends the key.
        process = subprocess.Popen([CLI, "-s", ACCEPTED, "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            ready, _, _ = select.select([process.stdout], [], [], 60)
            self.assertTrue(ready, "nothing was written while standard input waited")
            self.assertEqual(process.stdout.readline(), (ACCEPTED + ": accepted\n").encode())
            process.stdin.write(contents(BAD))
            process.stdin.close()
            self.assertEqual(process.stdout.read(), b"-: Bad key : line no - 200\n")
        finally:
            process.kill()
            process.wait()
            process.stdout.close()

    def test_verdicts_are_read_while_the_next_listed_name_is_awaited(self):
        # Names come slowly through a pipe, two in the first write: the
        # caller sees each verdict before it sends the next name.
        sent = [[ACCEPTED, BAD], [NOT_A_NUMBER], [ACCEPTED]]
        process = subprocess.Popen([CLI, "--files0-from=-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            for names in sent:
                process.stdin.write(b"".join(name.encode() + b"\0" for name in names))
                process.stdin.flush()
                expected = "".join(verdict_line(name, name)[1] + "\n" for name in names).encode("latin-1")
                got = b""
                while len(got) < len(expected):
                    ready, _, _ = select.select([process.stdout], [], [], 60)
                    self.assertTrue(ready, "verdicts %r were held while the next name was awaited" % expected)
                    chunk = os.read(process.stdout.fileno(), 65536)
                    self.assertNotEqual(chunk, b"", "the output ended early")
                    got += chunk
                self.assertEqual(got, expected)
            process.stdin.close()
            self.assertEqual(os.read(process.stdout.fileno(), 65536), b"")
            self.assertEqual(process.wait(timeout=60), 2)
        finally:
            process.kill()
            process.wait()
            process.stdout.close()

    def test_exit_status_is_the_worst_verdict(self):
        cases = [
            ([ACCEPTED], 0),
            ([ACCEPTED, ACCEPTED], 0),
            ([ACCEPTED, BAD], 1),
            ([BAD, ACCEPTED], 1),
            ([NOT_A_NUMBER, BAD, ACCEPTED], 2),
            ([ACCEPTED, "missing"], 2),
        ]
        for keys, status in cases:
            with self.subTest(keys=keys):
                code, out, _ = run(["-s"] + keys)
                self.assertEqual(code, status)
                self.assertEqual(len(out.splitlines()), len(keys))

    def test_thousands_of_names_from_xargs(self):
        os.symlink(ACCEPTED, self.path("a"))
        os.symlink(BAD, self.path("b"))
        names = ["a" if i % 7 else "b" for i in range(6000)]
        result = subprocess.run(["xargs", "-0", CLI, "-s"], input="\0".join(names).encode(), cwd=self.dir,
                                capture_output=True, timeout=120)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(lines, ["a: accepted" if name == "a" else "b: Bad key : line no - 200" for name in names])
        self.assertEqual(result.returncode, 123)  # xargs: some run exited 1 to 125


HOSTILE_NAMES = [b"new\nline", b"back\\slash", b'"quoted" \'name\'', b"ctrl\x01\x1b[2J\x7f\ttab\rcr",
                 b"bad \xff utf8 \xed\xa0\x80 \xc3", b"c1 \xc2\x9d \x9d", b"x: accepted", b"\xe2\x82\xac euro",
                 b"-", b" "]
# Every control character a name can hold, and byte runs that look like
# UTF-8 but are not: overlong forms (of "/", of CSI, of ESC), a code
# point past U+10FFFF and a surrogate.
CONTROLS = bytes(range(1, 32)) + b"\x7f"
NOT_UTF8 = [b"\xc0\xaf", b"\xe0\x80\xaf", b"\xe0\x82\x9b", b"\xc0\x9b", b"\xf4\x90\x80\x80", b"\xed\xa0\x80"]
HOSTILE_NAMES += [b"controls " + CONTROLS, b"not utf8 " + b" ".join(NOT_UTF8)]
# Key lines quoted in messages: every control a line can hold (a NUL ends
# the text, CR and LF end the line), and the same runs.
HOSTILE_LINES = [bytes(c for c in CONTROLS if c not in b"\r\n"), b" ".join(NOT_UTF8)]


def single_file_form(name, cwd=None):
    """The single-file form's status, stdout and message (stderr without
    the program's prefix), for a name in bytes."""
    result = subprocess.run([CLI, b"--", name], capture_output=True, timeout=60, cwd=cwd, stdin=subprocess.DEVNULL)
    message = result.stderr.removesuffix(b"\n")
    if message.startswith(b"\\"):
        # Escaped as sha256sum escapes a name.
        message = re.sub(rb"\\(.)", lambda m: {b"n": b"\n", b"r": b"\r", b"\\": b"\\"}[m.group(1)], message[1:])
    message = message.removeprefix(b"keycheck-cli: ")
    return result.returncode, result.stdout, message if result.returncode else b"accepted"


def json_records(out):
    """Each line of out read by a real JSON parser, jq checking it too."""
    checked = subprocess.run(["jq", "-c", "."], input=out, capture_output=True, timeout=60)
    assert checked.returncode == 0, checked.stderr
    lines = out.split(b"\n")
    assert lines[-1] == b"", "the last record has no LF"
    assert len(checked.stdout.splitlines()) == len(lines) - 1
    return [json.loads(line) for line in lines[:-1]]


def json_bytes(text):
    """The bytes a JSON string of the output stands for."""
    return text.encode("utf-8", "surrogateescape")


class Records(Scratch):
    """-z, --json and --files0-from against the line form, on every golden
    file and on names a hostile folder may hold."""

    def setUp(self):
        super().setUp()
        keys = [ACCEPTED, BAD, NOT_A_NUMBER]
        self.names = []
        for i, name in enumerate(HOSTILE_NAMES):
            with open(os.path.join(os.fsencode(self.dir), name), "wb") as out:
                out.write(contents(keys[i % 3]))
            self.names.append(name)
        for i, line in enumerate(HOSTILE_LINES):
            self.names.append(b"line %d" % i)
            with open(os.path.join(os.fsencode(self.dir), self.names[-1]), "wb") as out:
                out.write(b"1" + line + b"\n")
        self.names += [os.fsencode(key) for key in GOLDEN_KEYS] + [b"missing\nkey", b"missing\xff"]
        self.expected = [single_file_form(name, cwd=self.dir) for name in self.names]
        self.worst = max(code for code, _, _ in self.expected)

    def summary(self, args, **kwargs):
        if "input" not in kwargs:
            kwargs["stdin"] = subprocess.DEVNULL
        result = subprocess.run([CLI] + args, capture_output=True, timeout=120, cwd=self.dir, **kwargs)
        self.assertEqual(result.stderr, b"")
        return result.returncode, result.stdout

    def check_json(self, records, names):
        self.assertEqual(len(records), len(names))
        for record, name, (code, _, message) in zip(records, names, self.expected):
            with self.subTest(name=name):
                self.assertEqual(json_bytes(record["name"]), name)
                self.assertEqual(record["verdict"], ["accepted", "bad", "error"][code])
                self.assertEqual(json_bytes(record["message"]), message)
                self.assertEqual(record["bad_line"], int(message.rsplit(b" ", 1)[1]) if code == 1 else None)

    def test_null_ended_records_hold_the_names_as_they_are(self):
        code, out = self.summary(["-sz", "--"] + self.names)
        self.assertEqual(code, self.worst)
        self.assertEqual(out.split(b"\0"), [name + b": " + message for name, (_, _, message)
                                             in zip(self.names, self.expected)] + [b""])
        self.assertEqual(self.summary(["--null", "-s", "--"] + self.names), (code, out))

    def test_json_summary_records(self):
        code, out = self.summary(["--json", "--summary", "--"] + self.names)
        self.assertEqual(code, self.worst)
        self.check_json(json_records(out), self.names)
        self.assertFalse(re.search(rb"[\x00-\x1f\x7f]|\xc2[\x80-\x9f]", out.replace(b"\n", b"")),
                         "a control reached the output")
        out.decode("utf-8")  # strictly: a byte outside valid UTF-8 never passes raw

    def test_the_json_filter_of_the_documents_is_not_fooled_by_names(self):
        # A name ending in ": accepted" that cannot be opened makes its
        # line end so too, and the line form's grep drops it; the filter
        # on --json's verdict that README and keycheck-cli(1) give for
        # hostile names keeps every key that is not accepted.
        keys = os.path.join(self.dir, "keys")
        os.mkdir(keys)
        os.mkfifo(os.path.join(keys, "x: accepted"))
        for name, key in [("good: accepted", ACCEPTED), ("bad: accepted", BAD), ("new\nline: accepted", ACCEPTED),
                          ("not a number\n: accepted", None)]:
            self.write(os.path.join("keys", name), b"x\n" if key is None else contents(key))
        not_accepted = {"keys/x: accepted", "keys/bad: accepted", "keys/not a number\n: accepted"}
        pipelines = [
            ("keycheck-cli --json --summary keys/* | "
             "jq -c 'select(.verdict != \"accepted\") | [.name, .message]'", not_accepted),
            ("keycheck-cli --summary keys/* | grep -v ': accepted$'", None),
        ]
        for pipeline, expected in pipelines:
            with self.subTest(pipeline):
                result = subprocess.run(["bash", "-o", "pipefail", "-c", pipeline.replace("keycheck-cli", CLI)],
                                        cwd=self.dir, capture_output=True, timeout=60)
                self.assertEqual(result.stderr, b"")
                lines = result.stdout.decode().splitlines()
                if expected is None:
                    # The premise: the line form's filter is fooled by these names.
                    self.assertFalse(any(line.startswith("keys/x: accepted") for line in lines), lines)
                    continue
                self.assertEqual(result.returncode, 2)
                self.assertEqual({json.loads(line)[0] for line in lines}, expected)

    def test_json_for_one_file_holds_its_lists(self):
        for name, (code, listing, message) in zip(self.names, self.expected):
            with self.subTest(name=name):
                result = subprocess.run([CLI, "--json", b"--", name], capture_output=True, timeout=60,
                                        cwd=self.dir, stdin=subprocess.DEVNULL)
                self.assertEqual((result.returncode, result.stderr), (code, b""))
                [record] = json_records(result.stdout)
                self.assertEqual(json_bytes(record["name"]), name)
                self.assertEqual(json_bytes(record["message"]), message)
                lists = listing.decode().split("\n\n") if listing else []
                numbers = [[int(line.split(" - ")[1]) for line in part.splitlines()] for part in lists]
                numbers += [[]] * (3 - len(numbers))
                self.assertEqual([record["values"], record["positions"], record["usage"]], numbers)

    def test_files0_from_agrees_with_the_arguments(self):
        # In a list, - is a file's name, as ./- is among the arguments.
        listed = b"\0".join(self.names) + b"\0"
        code, out = self.summary(["-s", "--"] + [b"./-" if name == b"-" else name for name in self.names])
        with_args = (code, out.replace(b"\n./-: ", b"\n-: "))
        self.expected[self.names.index(b"-")] = single_file_form(b"./-", cwd=self.dir)
        list_file = self.write("list", listed)
        cases = [
            ("standard input", ["--files0-from=-"], listed, with_args),
            ("a file", ["--files0-from", list_file], b"", with_args),
            ("no last NUL", ["--files0-from=-"], listed[:-1], with_args),
            ("json", ["--json", "--files0-from=-"], listed, None),
            ("empty", ["--files0-from=-"], b"", (0, b"")),
        ]
        for name, args, given, expected in cases:
            with self.subTest(name):
                got = self.summary(args, input=given)
                if expected is None:
                    self.assertEqual(got[0], self.worst)
                    self.check_json(json_records(got[1]), self.names)
                else:
                    self.assertEqual(got, expected)

    def test_files0_from_tells_an_empty_entry_by_its_place(self):
        # As wc --files0-from does: an empty entry names no file; it is told
        # on stderr, after the verdicts before it, and the rest is checked.
        accepted, bad = ACCEPTED.encode(), BAD.encode()
        list_file = self.write("list", accepted + b"\0\0" + bad)
        told = b"keycheck-cli: %s:%d: invalid zero-length file name\n"
        cases = [
            (["--files0-from=-"], accepted + b"\0\0" + bad + b"\0",
             accepted + b": accepted\n" + told % (b"-", 2) + bad + b": Bad key : line no - 200\n"),
            (["--files0-from=-"], b"\0" + accepted, told % (b"-", 1) + accepted + b": accepted\n"),
            (["--files0-from=-"], accepted + b"\0\0", accepted + b": accepted\n" + told % (b"-", 2)),
            (["--files0-from=-"], b"\0\0", told % (b"-", 1) + told % (b"-", 2)),
            (["--files0-from", list_file], b"",
             accepted + b": accepted\n" + told % (list_file.encode(), 2) + bad + b": Bad key : line no - 200\n"),
            (["-z", "--files0-from=-"], b"\0" + accepted, told % (b"-", 1) + accepted + b": accepted\0"),
        ]
        for args, given, shown in cases:
            with self.subTest(args=args, given=given):
                result = subprocess.run([CLI] + args, input=given, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        timeout=60)
                self.assertEqual((result.returncode, result.stdout), (2, shown))

    def test_files0_from_takes_any_number_in_one_process(self):
        # More names than one command line holds; the worst verdict wins,
        # where xargs would say 123.
        os.symlink(ACCEPTED, self.path("a"))
        os.symlink(BAD, self.path("b"))
        names = [b"a" if i % 1000 else b"b" for i in range(40000)]
        code, out = self.summary(["--files0-from=-"], input=b"\0".join(names))
        self.assertEqual(code, 1)
        self.assertEqual(out.splitlines(), [b"a: accepted" if name == b"a" else b"b: Bad key : line no - 200"
                                            for name in names])

    def test_files0_from_usage(self):
        cases = [
            (["--files0-from=-", ACCEPTED], "KEYFILE operands cannot be combined with --files0-from", 64),
            (["--files0-from"], "option '--files0-from' needs a FILE", 64),
            (["--files0-from=" + self.path("none")], "cannot read the list of names " + self.path("none"), 2),
            (["--files0-from=" + self.dir], "cannot read the list of names " + self.dir, 2),
        ]
        for args, problem, status in cases:
            with self.subTest(args=args):
                code, out, err = run(args)
                self.assertEqual((code, out), (status, b""))
                self.assertTrue(err.startswith(("keycheck-cli: " + problem + "\n").encode()), err)


class Why(Scratch):
    """--why tells people why a key could not be read, after the message
    that stays as it was; --json holds the same reason for scripts."""

    def test_the_reason_follows_the_message(self):
        bom = self.write("bom.key", b"\xef\xbb\xbf0\n1\n")
        blank = self.write("blank.key", b"0\n1\t\n")
        missing = self.path("missing.key")
        bom_lines = [b"why: a UTF-8 byte-order mark (EF BB BF) at the start of the line",
                     b"line 0 as read: \\xEF\\xBB\\xBF0",
                     b"Save the key again as plain text without a byte-order mark: in the editor's Save As, "
                     b"choose UTF-8 (not \"UTF-8 with BOM\") or ASCII."]
        cases = [
            (bom, bom_lines),
            (blank, [b"why: a tab after the number", b"line 1 as read: 1\\t"]),
            (missing, [b"why: no such file or directory"]),
            (ACCEPTED, []),
            (BAD, []),
        ]
        for name, why in cases:
            with self.subTest(name=name):
                code, out, err = run([name])
                why_code, why_out, why_err = run(["--why", name])
                # What the plain form says is said first, the same, in one write.
                self.assertEqual((why_code, why_out), (code, out))
                prefix = b"keycheck-cli: " if code == 2 else b""
                self.assertEqual(why_err, err + b"".join(prefix + line + b"\n" for line in why))
                if why:
                    self.assertEqual(len(traced_writes(["--why", name], 2)), 1)
                code, out, _ = run(["--summary", "--why", name, ACCEPTED])
                plain = run(["--summary", name, ACCEPTED])[1].split(b"\n")
                self.assertEqual(out.split(b"\n"),
                                 plain[:1] + [os.fsencode(name) + b": " + line for line in why] + plain[1:])
                record = json.loads(run(["--json", name])[1])
                self.assertEqual(record["reason"], why[0][len(b"why: "):].decode() if why else None)

    def test_its_marks_are_in_the_fonts_debian_installs(self):
        # The marks for a space and for a shortened line, which the window's
        # details use too, must be drawn: fonts-dejavu-core, which Debian
        # installs with fontconfig, has them in its sans and mono faces.
        key = self.write("marks", b"1 2" + b"3" * 700 + b"\n")
        line = run(["--why", key])[2].decode().splitlines()[-1]
        shown = line.removeprefix("keycheck-cli: line 0 as read: ")
        self.assertEqual(shown[:1] + shown[2:], "12" + "3" * 297 + shown[300] + "3" * 300, line)
        for mark in [shown[1], shown[300]]:
            with self.subTest(mark="U+%04X" % ord(mark)):
                fonts = subprocess.run(["fc-list", ":charset=%x" % ord(mark), "file"], capture_output=True,
                                       text=True, check=True).stdout
                for face in ["DejaVuSans.ttf", "DejaVuSansMono.ttf"]:
                    self.assertIn("/%s:" % face, fonts)

    def test_goes_with_the_line_form_only(self):
        for args in (["--why", "-sz", ACCEPTED], ["--why", "--json", ACCEPTED]):
            with self.subTest(args=args):
                code, out, err = run(args)
                self.assertEqual((code, out), (64, b""))
                self.assertTrue(err.startswith(b"keycheck-cli: --why goes with the line form"), err)


class StandardInput(Scratch):
    def test_agrees_with_the_named_file_however_it_comes(self):
        for key in GOLDEN_KEYS:
            named = run([key])
            with self.subTest(os.path.basename(key), given="redirected file"), open(key, "rb") as given:
                self.assertEqual(run(["-"], stdin=given), named)
            with self.subTest(os.path.basename(key), given="pipe"):
                self.assertEqual(run(["-"], input=contents(key), stdin=None), named)
            with self.subTest(os.path.basename(key), given="summary"), open(key, "rb") as given:
                expected_code, expected_line = verdict_line("-", key)
                code, out, _ = run(["-s", "-"], stdin=given)
                self.assertEqual((code, out.decode("latin-1")), (expected_code, expected_line + "\n"))

    def test_a_terminal(self):
        master, slave = pty.openpty()
        try:
            process = subprocess.Popen([CLI, "-"], stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            os.write(master, b"".join(b"%d\n" % i for i in range(287)) + b"\x04")
            out, err = process.communicate(timeout=60)
        finally:
            os.close(master)
            os.close(slave)
        self.assertEqual((process.returncode, err), (0, b""))
        self.assertEqual(out.splitlines()[:287], [b"%d - %d" % (i, i) for i in range(287)])
        self.assertEqual(out.splitlines()[-1], b"31 - 7")

    def test_a_dash_is_standard_input_and_dot_slash_dash_a_file(self):
        self.write("-", b"".join(b"%d\n" % i for i in range(287)))
        cases = [
            (["./-"], b"", 0),
            (["--", "./-"], b"", 0),
            (["-"], b"keycheck-cli: '' is not a valid integer value\n", 2),
            (["--", "-"], b"keycheck-cli: '' is not a valid integer value\n", 2),
        ]
        for args, err, status in cases:
            with self.subTest(args=args):
                code, _, got = run(args, cwd=self.dir)
                self.assertEqual((code, got), (status, err))
        code, out, _ = run(["-s", "-", "./-"], cwd=self.dir, input=contents(BAD), stdin=None)
        self.assertEqual(out, b"-: Bad key : line no - 200\n./-: accepted\n")
        self.assertEqual(code, 1)

    def test_an_endless_pipe_fails_within_bounded_memory(self):
        # Ending at all shows that reading stopped; under a limit of 4 MiB
        # above a small key's needs, that it stopped near the capacity.
        kib = None if SANITIZED else small_key_kib() + 4096
        for given in ["yes 1", "yes ''", "yes 000000000000000000000000000000000"]:
            with self.subTest(given):
                producer = subprocess.Popen(["sh", "-c", given], stdout=subprocess.PIPE)
                try:
                    code, out, err = run(["-"], stdin=producer.stdout) if kib is None else run_within(
                        kib, ["-"], stdin=producer.stdout)
                finally:
                    producer.kill()
                    producer.wait()
                    producer.stdout.close()
                self.assertEqual((code, err), (2, b"keycheck-cli: Text exceeds memo capacity\n"))

    def test_the_callers_lock_on_it_is_left_alone(self):
        # A flock belongs to the open file that the caller shares with us.
        key = self.write("key", contents(ACCEPTED))
        for lock in [fcntl.LOCK_EX, fcntl.LOCK_SH]:
            with self.subTest(lock=lock), open(key, "rb") as given:
                fcntl.flock(given, lock)
                code, out, _ = run(["-"], stdin=given)
                with open(key, "rb") as other:
                    with self.assertRaises(BlockingIOError, msg="the caller's lock was let go"):
                        fcntl.flock(other, fcntl.LOCK_EX | fcntl.LOCK_NB)
                self.assertEqual((code, out), (0, contents(ACCEPTED[:-4] + ".out")))

    def test_a_non_blocking_pipe_is_waited_on(self):
        # As a key, and as the list of names.
        cases = [
            (["-s", "-"], b"".join(b"%d\n" % i for i in range(287)), b"-: accepted\n"),
            (["--files0-from=-"], ACCEPTED.encode() + b"\0", ACCEPTED.encode() + b": accepted\n"),
        ]
        for args, given, expected in cases:
            with self.subTest(args=args):
                reader, writer = os.pipe()
                os.set_blocking(reader, False)
                try:
                    process = subprocess.Popen([CLI] + args, stdin=reader, stdout=subprocess.PIPE,
                                               stderr=subprocess.PIPE)
                    time.sleep(0.2)  # so that the first read finds the pipe empty
                    os.write(writer, given)
                    os.close(writer)
                    writer = None
                    out, err = process.communicate(timeout=60)
                finally:
                    os.close(reader)
                    if writer is not None:
                        os.close(writer)
                self.assertEqual((process.returncode, out, err), (0, expected, b""))

    def test_a_redirected_file_is_read_from_where_it_stands(self):
        # What comes before the offset is not the key's: a caller may have
        # read a header of its own, or the file may be past its end.
        header = b"not a key line\r\n" * 300
        key = self.write("key", header + contents(ACCEPTED))
        expected = contents(ACCEPTED[:-4] + ".out")
        cases = [
            ("after a header", len(header), 0, expected, b""),
            ("at the end", len(header) + len(contents(ACCEPTED)), 2, b"",
             b"keycheck-cli: '' is not a valid integer value\n"),
            ("past the end", 3 * len(header), 2, b"", b"keycheck-cli: '' is not a valid integer value\n"),
        ]
        for name, offset, status, out, err in cases:
            with self.subTest(name), open(key, "rb") as given:
                given.seek(offset)
                self.assertEqual(run(["-"], stdin=given), (status, out, err))

    def test_given_twice_it_is_read_to_its_end_once(self):
        code, out, _ = run(["-s", "-", "-"], input=contents(ACCEPTED), stdin=None)
        self.assertEqual(out, b"-: accepted\n-: '' is not a valid integer value\n")
        self.assertEqual(code, 2)


class Terminal(Scratch):
    @classmethod
    def setUpClass(cls):
        # A Latin-1 locale of our own, made from the sources of Debian's
        # locales package, beside C: two character sets that are not UTF-8.
        cls.locales = tempfile.mkdtemp(prefix="keycheck-locales-")
        subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1", os.path.join(cls.locales, "en_US.ISO-8859-1")],
                       check=True, timeout=60)
        cls.eight_bit = [dict(LC_ALL="C"), dict(LC_ALL="en_US.ISO-8859-1", LOCPATH=cls.locales)]
        latin1 = dict(os.environ, **cls.eight_bit[1])
        assert subprocess.run(["locale", "charmap"], env=latin1, capture_output=True,
                              text=True).stdout == "ISO-8859-1\n", "the Latin-1 locale was not made"

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["rm", "-rf", cls.locales])

    def on_terminal(self, args, locale=None, **kwargs):
        """Runs with stdout and stderr on one terminal, in a UTF-8 locale
        unless another is given; what it showed."""
        env = dict(os.environ, **(locale or dict(LC_ALL="C.UTF-8")))
        master, slave = pty.openpty()
        tty.setraw(slave)
        try:
            code = subprocess.run([CLI] + args, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave,
                                  timeout=60, env=env, **kwargs).returncode
            shown = b""
            os.set_blocking(master, False)
            while True:
                try:
                    chunk = os.read(master, 65536)
                except (BlockingIOError, OSError):
                    break
                if not chunk:
                    break
                shown += chunk
        finally:
            os.close(master)
            os.close(slave)
        return code, shown

    def test_control_characters_are_shown_not_obeyed(self):
        retitle = b"x\x1b]0;owned\x07"
        key = self.write("clear", b"\x1b[2J\x7f\t1\n")
        cases = [
            ("a name", [retitle.decode()], 2, b"keycheck-cli: Cannot open file x^[]0;owned^G\n",
             b"keycheck-cli: Cannot open file " + retitle + b"\n"),
            ("a key line", [key], 2, b"keycheck-cli: '^[[2J^?^I1' is not a valid integer value\n",
             b"keycheck-cli: '\x1b[2J\x7f\t1' is not a valid integer value\n"),
            ("a summary line", ["-s", retitle.decode(), key], 2,
             b"x^[]0;owned^G: Cannot open file x^[]0;owned^G\n"
             + key.encode() + b": '^[[2J^?^I1' is not a valid integer value\n",
             b"%s: Cannot open file %s\n%s: '\x1b[2J\x7f\t1' is not a valid integer value\n"
             % (retitle, retitle, key.encode())),
        ]
        for name, args, status, on_terminal, on_pipe in cases:
            with self.subTest(name):
                self.assertEqual(self.on_terminal(args), (status, on_terminal))
                code, out, err = run(args)
                self.assertEqual((code, out + err), (status, on_pipe))

    def test_c1_controls_are_shown_as_cat_v_shows_them(self):
        # Bytes 0x80 to 0x9F are controls to an 8-bit terminal wherever they
        # stand, and their UTF-8 forms (C2 80 to C2 9F) to a UTF-8 one;
        # other bytes pass. Columns: the text, a UTF-8 terminal, an 8-bit one.
        cases = [
            (b"\x9d0;title\x9c", b"M-^]0;titleM-^\\", b"M-^]0;titleM-^\\"),
            (b"\xc2\x9b2J", b"M-^[2J", b"\xc2M-^[2J"),
            (b"\x80\x9f\xc2\x80\xc2\x9f", b"M-^@M-^_M-^@M-^_", b"M-^@M-^_\xc2M-^@\xc2M-^_"),
            (b"\xc2\xa0\xc3\xa9\xa0\xff\xc2", b"\xc2\xa0\xc3\xa9\xa0\xff\xc2", b"\xc2\xa0\xc3\xa9\xa0\xff\xc2"),
            (b"\xc2\xc2\x85", b"\xc2M-^E", b"\xc2\xc2M-^E"),
            # Continuation bytes of other characters are not C1 controls to
            # a UTF-8 terminal; to an 8-bit one they are.
            ("\u20ac \u0440\u044f \U0001f511".encode(), "\u20ac \u0440\u044f \U0001f511".encode(),
             b"\xe2M-^B\xac \xd1M-^@\xd1M-^O \xf0M-^_M-^TM-^Q"),
            ("\u00dd\u00dc".encode(), "\u00dd\u00dc".encode(), b"\xc3M-^]\xc3M-^\\"),
            (b"\xe2\x82", b"\xe2M-^B", b"\xe2M-^B"),
        ]
        for text, utf8, eight_bit in cases:
            for locale, shown in [(None, utf8)] + [(locale, eight_bit) for locale in self.eight_bit]:
                with self.subTest(text=text, locale=locale):
                    name = os.path.join(os.fsencode(self.dir), b"k" + text)
                    key = self.write(os.fsdecode(name), b"1" + text + b"\n")
                    message = b"'1%s' is not a valid integer value\n"
                    self.assertEqual(self.on_terminal([key], locale), (2, b"keycheck-cli: " + message % shown))
                    self.assertEqual(self.on_terminal(["-s", os.fsdecode(name + b"x")], locale),
                                     (2, b"%sx: Cannot open file %sx\n" % (name.replace(text, shown),
                                                                          name.replace(text, shown))))
                    self.assertEqual(run([key], env=dict(os.environ, **(locale or {}))),
                                     (2, b"", b"keycheck-cli: " + message % text))

    def test_a_key_line_cannot_retitle_an_8_bit_terminal(self):
        # C3 9D and C3 9C are U+00DD and U+00DC in UTF-8, but to an 8-bit
        # terminal "\xc3" and OSC, "\xc3" and ST: this line would set its
        # title. Every form that quotes it; --json says the same in JSON's
        # escapes, so that a program reading it gets the same text.
        key = self.write("retitle", b"\xc3\x9d2;PWNED\xc3\x9c\n").encode()
        astral = self.write("astral", "\U0001f511\u20ac\n".encode()).encode()
        message = b"'\xc3M-^]2;PWNED\xc3M-^\\' is not a valid integer value\n"
        why = [b"why: a character outside ASCII, U+00DD, at column 1\n",
               b"line 0 as read: \\xC3\\x9D2;PWNED\\xC3\\x9C\n"]
        cases = [
            ([key], b"keycheck-cli: " + message),
            ([b"--why", key], b"".join(b"keycheck-cli: " + line for line in [message] + why)),
            ([b"-s", key], key + b": " + message),
            ([b"-s", b"--why", key], b"".join(key + b": " + line for line in [message] + why)),
            ([b"--json", key], None),
            ([b"-s", b"--json", key], None),
            # Past U+FFFF, a surrogate pair.
            ([b"--json", astral], None),
        ]
        for locale in self.eight_bit:
            for args, expected in cases:
                with self.subTest(args=args, locale=locale):
                    code, shown = self.on_terminal(args, locale)
                    self.assertEqual(code, 2)
                    self.assertIsNone(re.search(rb"[\x80-\x9f]", shown), shown)
                    if expected is not None:
                        self.assertEqual(shown, expected)
                    else:
                        self.assertIsNone(re.search(rb"[\x80-\xff]", shown), shown)
                        self.assertEqual(json.loads(shown), json.loads(run(args)[1]))
                        self.assertIn(b"\\ud83d\\udd11\\u20ac" if astral in args else b"\\u00dd2;PWNED\\u00dc", shown)

    def test_bytes_that_are_not_utf8_are_not_taken_for_characters(self):
        # In a UTF-8 locale, where valid sequences pass whole: each byte of
        # these is shown on its own, so their C1 bytes as cat -v shows them.
        utf8 = dict(LC_ALL="C.UTF-8")
        shown_as = [b"\xc0\xaf", b"\xe0M-^@\xaf", b"\xe0M-^BM-^[", b"\xc0M-^[", b"\xf4M-^PM-^@M-^@", b"\xed\xa0M-^@"]
        for text, shown in zip(NOT_UTF8, shown_as):
            with self.subTest(text=text):
                name = os.path.join(os.fsencode(self.dir), b"k" + text)
                key = self.write(os.fsdecode(name), b"1" + text + b"\n")
                self.assertEqual(self.on_terminal([key], utf8),
                                 (2, b"keycheck-cli: '1%s' is not a valid integer value\n" % shown))
                self.assertEqual(self.on_terminal(["-s", os.fsdecode(name + b"x")], utf8),
                                 (2, b"%sx: Cannot open file %sx\n" % ((name.replace(text, shown),) * 2)))

    def test_characters_that_reorder_text_are_shown_as_their_bytes(self):
        # exe<U+202E>gpj.key reads as "exeyek.jpg" where the override is
        # obeyed. On a terminal each such character is shown as --why
        # shows a line's bytes, in a name and in a quoted key line, in
        # every locale; JSON escapes it; a pipe gets the bytes as they are.
        reordering = [0x061C, 0x200E, 0x200F, 0x2028, 0x2029, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067,
                      0x2068, 0x2069]
        for code in reordering + [0x2027, 0x202F, 0x2065, 0x206A]:
            char = chr(code).encode()
            shown = b"".join(b"\\x%02X" % byte for byte in char) if code in reordering else char
            name = os.path.join(self.dir, "exe%sgpj.key" % chr(code)).encode()
            key = self.write("line%x" % code, b"1" + char + b"\n").encode()
            quoted = b"'1%s' is not a valid integer value"
            cases = [
                ([name], b"keycheck-cli: Cannot open file %s\n"),
                ([b"-s", name], b"%s: Cannot open file %s\n"),
                ([key], b"keycheck-cli: " + quoted + b"\n"),
                ([b"-s", key], key + b": " + quoted + b"\n"),
            ]
            for args, expected in cases:
                texts = (name, name) if b"%s: " in expected else (name,) if name in args else ()
                with self.subTest(code="%04X" % code, args=args):
                    on_pipe = expected % (texts if texts else (char,))
                    on_terminal = expected % (tuple(text.replace(char, shown) for text in texts) or (shown,))
                    # The neighbours hold bytes 0x80 to 0x9F, which an 8-bit
                    # terminal is shown otherwise.
                    for locale in [None] + (self.eight_bit if code in reordering else []):
                        self.assertEqual(self.on_terminal(args, locale), (2, on_terminal))
                    code_, out, err = run(args)
                    self.assertEqual((code_, out + err), (2, on_pipe))
                    record = run([b"--json"] + args[-1:])[1]
                    self.assertEqual(char in record, code not in reordering, record)
                    self.assertEqual(json_bytes(json.loads(record)["message"]),
                                     on_pipe.removeprefix(b"keycheck-cli: ").removeprefix(key + b": ")
                                     .removeprefix(name + b": ").removesuffix(b"\n"))

    def test_texts_of_several_lines_read_as_on_a_pipe(self):
        for args in [[ACCEPTED], [BAD], ["--help"], ["-x"], [ACCEPTED, BAD]]:
            with self.subTest(args=args):
                code, out, err = run(args)
                self.assertEqual(self.on_terminal(args), (code, out + err))


@unittest.skipIf(SANITIZED, "the sanitizers reserve far more address space than any limit here allows")
class OutOfMemory(Scratch):
    def test_is_reported_not_aborted(self):
        # A key of nearly the whole capacity, loaded with 256 KiB of address
        # space more than a small key needs.
        big = self.write("big", b"".join(b"%d\n" % i for i in range(287)) + b"0" * 1000000 + b"\n")
        kib = small_key_kib() + 256
        cases = [
            ([big], 2, b"", b"keycheck-cli: out of memory\n"),
            (["-s", big, ACCEPTED], 2, b"%s: out of memory\n%s: accepted\n" % (big.encode(), ACCEPTED.encode()), b""),
        ]
        for args, status, out, err in cases:
            with self.subTest(args=args):
                self.assertEqual(run_within(kib, args), (status, out, err))
        self.assertEqual(run_within(kib + 4096, [big])[0], 0, "a limit that leaves room for the key")


@unittest.skipIf(FAILING is None, "no build whose allocations can be made to fail")
class EachAllocationFailing(Scratch):
    """Fails the first allocation, then the second, and so on, in the test
    build of keycheck-cli, until one past the last."""

    def each_failure(self, args):
        mark = self.path("failed")
        # Standard input is empty for every run alike, so that "-" among the
        # names reads the same each time and never waits on a terminal.
        normal = subprocess.run([FAILING] + args, capture_output=True, timeout=60, stdin=subprocess.DEVNULL)
        runs = []
        for n in range(1, 100000):
            if os.path.exists(mark):
                os.unlink(mark)
            env = dict(os.environ, KEYCHECK_FAIL_ALLOCATION=str(n), KEYCHECK_FAILED_MARK=mark)
            result = subprocess.run([FAILING] + args, capture_output=True, timeout=60, env=env,
                                    stdin=subprocess.DEVNULL)
            if not os.path.exists(mark):
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (normal.returncode, normal.stdout, normal.stderr))
                return normal, runs
            runs.append((n, result))
        self.fail("allocations never ran out")

    def test_the_summary_keeps_every_verdict(self):
        huge = self.write("huge", b"7" * 1048574 + b"\n")
        # A missing name too long to be held inside a string, so that its
        # error takes memory.
        names = [ACCEPTED, BAD, huge, NOT_A_NUMBER, self.path("missing"), "-", ACCEPTED]
        normal, runs = self.each_failure(["-s"] + names)
        expected = normal.stdout.decode("latin-1").splitlines()
        self.assertEqual(len(expected), len(names))
        out_of_memory_in = set()
        listed_before = False
        for n, result in runs:
            with self.subTest(n=n):
                self.assertEqual(result.returncode, 2)
                lines = result.stdout.decode("latin-1").splitlines()
                if not lines:
                    # Only before the first check, while the names are taken.
                    self.assertFalse(listed_before, "verdicts were lost")
                    self.assertEqual(result.stderr, b"keycheck-cli: out of memory\n")
                    continue
                listed_before = True
                self.assertEqual(result.stderr, b"")
                self.assertEqual(len(lines), len(names))
                for i, (line, want) in enumerate(zip(lines, expected)):
                    if line != want:
                        self.assertEqual(line, names[i] + ": out of memory")
                        out_of_memory_in.add(i)
        self.assertEqual(out_of_memory_in, set(range(len(names))), "a file whose check never ran out")

    def test_the_list_of_names_keeps_every_verdict(self):
        # A list longer than one read of it (64 KiB), of names made long by
        # "/." steps: memory may run out while the rest is read, once
        # verdicts are made.
        def padded(key):
            folder, base = os.path.split(key)
            return folder + "/." * ((1000 - len(key)) // 2) + "/" + base

        names = [padded(key) for key in [ACCEPTED, BAD, NOT_A_NUMBER]] * 40
        listed = b"".join(name.encode() + b"\0" for name in names)
        self.assertGreater(len(listed), 65536)
        # Where a failed read of the list may stop the run: after the names
        # wholly read before it.
        read_before = {listed[:offset].count(b"\0") for offset in range(0, len(listed) + 65536, 65536)}
        normal, runs = self.each_failure(["--files0-from", self.write("list", listed)])
        expected = normal.stdout.decode("latin-1").splitlines()
        self.assertEqual(len(expected), len(names))
        stopped_after = set()
        for n, result in runs:
            with self.subTest(n=n):
                self.assertEqual(result.returncode, 2)
                lines = result.stdout.decode("latin-1").splitlines()
                for line, want, name in zip(lines, expected, names):
                    self.assertIn(line, [want, name + ": out of memory"])
                if result.stderr == b"":
                    self.assertEqual(len(lines), len(names))
                    continue
                self.assertEqual(result.stderr, b"keycheck-cli: out of memory\n")
                self.assertIn(len(lines), read_before, "verdicts made before the list ran out were lost")
                stopped_after.add(len(lines))
        self.assertTrue(stopped_after - {0}, "memory never ran out while the rest of the list was read")

    def test_one_file_keeps_the_values_listed(self):
        huge = self.write("huge", b"7" * 1048574 + b"\n")
        for key in [ACCEPTED, BAD, NOT_A_NUMBER, huge]:
            with self.subTest(os.path.basename(key)):
                normal, runs = self.each_failure([key])
                # A later failure finds at least as much listed as an earlier one.
                listed = 0
                for n, result in runs:
                    self.assertEqual((result.returncode, result.stderr), (2, b"keycheck-cli: out of memory\n"), n)
                    self.assertTrue(normal.stdout.startswith(result.stdout), n)
                    self.assertTrue(result.stdout == b"" or result.stdout.endswith(b"\n"), n)
                    self.assertGreaterEqual(len(result.stdout), listed, "lines listed were lost at %d" % n)
                    listed = len(result.stdout)
                self.assertTrue(runs)
                # Of these, only the bad key's check takes memory once its
                # values are listed, for its message; the others take none
                # after their first listed line.
                if key == BAD:
                    self.assertNotEqual(listed, 0, "no run had listed values before memory ran out")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
