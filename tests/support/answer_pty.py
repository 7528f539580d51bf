#!/usr/bin/env python3
"""Runs a program on a pseudo-terminal of its own and answers its questions, as a person at a
terminal would: each time the program waits at a prompt (its output ends in ": "), the next
answer is typed, then Enter.

    answer_pty.py TRANSCRIPT ANSWERS COMMAND...
ANSWERS: the answers, separated by commas ("" keeps a default: ",2,,3,"). What the terminal
showed goes to TRANSCRIPT. The exit status is the program's; 124 when it did not end within
120 s, 125 when it asked more questions than there are answers.
"""
import os
import pty
import select
import sys
import time

transcript, answers, command = sys.argv[1], sys.argv[2].split(","), sys.argv[3:]
pid, fd = pty.fork()
if pid == 0:
    os.execvp(command[0], command)

shown = b""
asked = 0
deadline = time.monotonic() + 120
status = None
while time.monotonic() < deadline:
    ready, _, _ = select.select([fd], [], [], 0.5)
    if ready:
        try:
            chunk = os.read(fd, 4096)
        except OSError:  # the program has ended and closed the terminal
            chunk = b""
        if not chunk:
            break
        shown += chunk
        # A prompt: the output so far ends in ": " and nothing more comes for a moment.
        if shown.endswith(b": ") and not select.select([fd], [], [], 0.3)[0]:
            if asked == len(answers):
                os.kill(pid, 9)
                status = 125
                break
            os.write(fd, answers[asked].encode() + b"\r")
            asked += 1
else:
    os.kill(pid, 9)
    status = 124

_, wait_status = os.waitpid(pid, 0)
with open(transcript, "wb") as out:
    out.write(shown)
if status is None:
    status = os.waitstatus_to_exitcode(wait_status)
sys.exit(status if status >= 0 else 128 - status)
