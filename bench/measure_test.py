#!/usr/bin/env python3
"""Tests of bench/measure.py: the commands it runs in turns keep their own
lines, outputs and server figures whatever order the rounds take."""
import os
import subprocess
import sys
import tempfile
import unittest

MEASURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "measure.py")


def measure(*words):
    return subprocess.run([sys.executable, MEASURE, *words], capture_output=True, text=True)


class MeasureTest(unittest.TestCase):
    def test_each_command_keeps_its_line_and_output(self):
        with tempfile.TemporaryDirectory() as work:
            short, long = os.path.join(work, "short"), os.path.join(work, "long")
            # Three commands over four rounds: every command runs first in
            # some round, so a line printed for the wrong command shows.
            done = measure("--runs", "4", "--",
                           f"--stdout={short}", "printf", "abc", "---",
                           "/bin/true", "---",
                           f"--stdout={long}", "printf", "%0100d", "7")
            self.assertEqual(done.returncode, 0, done.stderr)
            lines = [line.split() for line in done.stdout.splitlines()]
            self.assertEqual([len(fields) for fields in lines], [6, 6, 6])
            self.assertEqual([fields[3] for fields in lines], ["3", "0", "100"])
            with open(short) as text:
                self.assertEqual(text.read(), "abc")
            with open(long) as text:
                self.assertEqual(text.read(), "0" * 99 + "7")
            self.assertTrue(all(fields[5] == "-" for fields in lines))

    def test_server_time_goes_to_the_run_it_was_spent_in(self):
        # The "server" burns CPU for as long as a client file exists: only the
        # runs of the command that creates and removes it may be charged.
        with tempfile.TemporaryDirectory() as work:
            flag = os.path.join(work, "busy")
            server = subprocess.Popen(["sh", "-c", f"""
                while :; do
                  if [ -e {flag} ]; then :; else sleep 0.01; fi
                done"""])
            try:
                done = measure("--runs", "3", "--server", str(server.pid), "--",
                               "sh", "-c", f"touch {flag}; sleep 0.3; rm {flag}", "---",
                               "sleep", "0.3")
            finally:
                server.kill()
                server.wait()
            self.assertEqual(done.returncode, 0, done.stderr)
            busy, idle = (float(line.split()[5]) for line in done.stdout.splitlines())
            self.assertGreater(busy, 50)
            self.assertLess(idle, busy / 2)

    def test_refuses_failing_and_empty_commands(self):
        for words, message in [
            (["--", "/bin/false"], "/bin/false failed"),
            (["--", "/bin/true", "---"], "empty command"),
            (["--", "--stdout=/dev/null", "---", "/bin/true"], "empty command"),
        ]:
            with self.subTest(words=words):
                done = measure("--runs", "1", *words)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(message, done.stderr)


if __name__ == "__main__":
    unittest.main()
