#!/usr/bin/python3
"""Runs of the demo that a person makes, each a case of the table at the end.

Against a server it did not start (--server, --server-key, --ca), as against any server that speaks
the protocol, the demo must not ask the server for transactions or tenants, but take the session
identifiers and the linking code that the bank's backend hands out. This script plays that backend
with the reference server: it starts the server, offers a tenant, makes a transaction for the
installation that the demo enrolls, and types what the person at the terminal would. It also checks
the options before anything starts, the summary after a biometric prompt fell back to the PIN, Ctrl-C,
and the SDK's log line under a step that failed (a refused port, a CA that did not sign the server's
certificate).

    demo_runs.py DEMO REFSERVER
"""

import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

TIMEOUT = 120


class Demo:
    """The demo as a child, its output collected on a thread of its own so that prompts (which end
    without a line break) can be waited for."""

    def __init__(self, args, env=None):
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, env=env)
        self.output = b""
        self.seen = 0
        self.closed = False
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        while True:
            chunk = os.read(self.process.stdout.fileno(), 4096)
            with self.changed:
                if not chunk:
                    self.closed = True
                    self.changed.notify_all()
                    return
                self.output += chunk
                self.changed.notify_all()

    def text(self):
        with self.changed:
            return self.output.decode(errors="replace")

    def wait_for(self, needle):
        """What follows the next occurrence of `needle` after the last one waited for."""
        deadline = time.monotonic() + TIMEOUT
        with self.changed:
            while True:
                at = self.output.find(needle.encode(), self.seen)
                if at >= 0:
                    self.seen = at + len(needle)
                    return
                if self.closed or time.monotonic() > deadline:
                    raise AssertionError(f"the demo never printed {needle!r}:\n{self.output.decode(errors='replace')}")
                self.changed.wait(1)

    def type(self, line):
        self.process.stdin.write((line + "\n").encode())
        self.process.stdin.flush()

    def end_input(self):
        self.process.stdin.close()

    def finish(self):
        self.process.wait(TIMEOUT)
        self.reader.join(TIMEOUT)
        return self.process.returncode


def main():
    demo_path, refserver = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="qor-other-server-")
    server = subprocess.Popen(["/usr/bin/python3", refserver, "--dir", folder], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    info = json.loads(server.stdout.readline())

    def control(command):
        server.stdin.write(json.dumps(command) + "\n")
        server.stdin.flush()
        return json.loads(server.stdout.readline())

    context = ssl.create_default_context(cafile=info["ca"])

    def backend(path, body):
        request = urllib.request.Request(info["host"] + path, data=json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json"}, method="POST")
        with urllib.request.urlopen(request, context=context, timeout=30) as answer:
            return json.loads(answer.read())

    base = [demo_path, "--server", info["host"], "--server-key", info["pubVtnBase64"], "--ca", info["ca"]]
    # A CA of its own, which did not sign the server's certificate.
    other_ca = os.path.join(folder, "other-ca.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                    os.path.join(folder, "other-ca.key"), "-out", other_ca, "-subj", "/CN=Other CA", "-days", "1"],
                   check=True, capture_output=True)
    failures = []

    def finish(demo, status, expected, absent=()):
        rc = demo.finish()
        out = demo.text()
        for text in expected:
            assert text in out, f"no {text!r} in:\n{out}"
        for text in absent:
            assert text not in out, f"{text!r} in:\n{out}"
        assert rc == status, f"exit status {rc}, not {status}:\n{out}"

    total = [0]

    def case(name, run):
        total[0] += 1
        try:
            run()
            print(f"ok    {name}")
        except AssertionError as error:
            failures.append(name)
            print(f"FAIL  {name}: {error}")

    def pushed_session_and_linking_code():
        assert control({"cmd": "offerTenant", "linkingCode": "BANK-1", "tenantId": 77, "tenantName": "Other Bank"})["ok"]
        demo = Demo(base + ["--interactive"])
        demo.wait_for("installation identifier: ")
        demo.wait_for("\n")
        installation = demo.text()[:demo.seen].rsplit("installation identifier: ", 1)[1].strip()
        demo.wait_for("session identifier from your push")
        session = backend("/demo/transaction", {"installationId": installation, "kind": "pin"})["sessionId"]
        demo.type("not a number")
        demo.wait_for("please answer a session identifier (digits) or an empty line")
        demo.type(str(session))
        demo.wait_for("Type the PIN on the pad above")
        demo.type("2580")
        demo.wait_for("session identifier from your push")
        demo.type("")
        demo.wait_for("linking code from your bank")
        demo.type("BANK-1")
        finish(demo, 0, (f"== Authorization: session {session}", "summary: approved by PIN", 'tenant 77 "Other Bank"',
                         "every step ended as expected"))

    def scripted_without_sessions():
        assert control({"cmd": "offerTenant", "linkingCode": "BANK-2", "tenantId": 78, "tenantName": "Other Bank"})["ok"]
        demo = Demo(base + ["--scripted", "--linking-code", "BANK-2"])
        demo.end_input()
        finish(demo, 0, ("skipped: no session identifier: another server pushes them; pass each with --session ID",
                         'tenant 78 "Other Bank"', "every step ended as expected"))

    def scripted_session():
        # A session the reference server did not make gets its default transaction, a confirm.
        demo = Demo(base + ["--scripted", "--session", "123456789"])
        demo.end_input()
        finish(demo, 0, ("== Authorization: session 123456789", "ok: status 1 (SUCCESS), approved by confirm",
                         "skipped: no linking code", "every step ended as expected"))

    def input_ends_at_session_prompt():
        demo = Demo(base + ["--interactive"])
        demo.wait_for("session identifier from your push")
        demo.end_input()
        finish(demo, 0, ("input ended: the demo stopped there", "every step ended as expected"), absent=("Linking a tenant",))

    def input_ends_at_linking_code_prompt():
        demo = Demo(base + ["--interactive"])
        demo.wait_for("session identifier from your push")
        demo.type("")
        demo.wait_for("linking code from your bank")
        demo.end_input()
        finish(demo, 0, ("skipped: no session identifier", "input ended: the demo stopped there",
                         "every step ended as expected"), absent=("Device-information report",))

    def options_checked_before_start():
        """Each refused at once, exit 2, with one line naming the option; nothing starts."""
        not_pem = os.path.join(folder, "not-pem.txt")
        with open(not_pem, "w") as f:
            f.write("no certificate here\n")
        key, host = info["pubVtnBase64"], info["host"]
        refusals = [
            (["--server", "http://127.0.0.1:1", "--server-key", key], "--server takes an https URL"),
            (["--server", "ftp://127.0.0.1:1", "--server-key", key], "--server takes an https URL"),
            (["--server", "not a url", "--server-key", key], "--server takes a URL"),
            (["--server", host, "--server-key", "not base64!"], "--server-key is not Base64"),
            (["--server", host, "--server-key", "AAAA"], "--server-key is not an RSA public key"),
            (["--server", host], "--server needs --server-key"),
            (["--server", host, "--server-key", key, "--ca", os.path.join(folder, "missing.pem")], "--ca: no such file"),
            (["--server", host, "--server-key", key, "--ca", not_pem], "holds no PEM certificate"),
            (["--server", host, "--server-key", key, "--websocket-url", "wss://127.0.0.1:1/ws"],
             "--websocket-url needs --transport websocket"),
            (["--server", host, "--server-key", key, "--transport", "websocket", "--websocket-url", host],
             "--websocket-url takes an wss URL"),
            (["--ca", other_ca], "they need --server"),
            (["--interactive", "--scripted"], "--interactive and --scripted exclude each other"),
            (["--pin", "12a4"], "--pin takes digits"),
            # No screen of the reference server's transactions takes six digits.
            (["--scripted", "--pin", "135790"], "--pin must have 4 digits"),
            (["--transport", "carrier-pigeon"], "--transport takes https or websocket"),
        ]
        for args, expected in refusals:
            run = subprocess.run([demo_path] + args, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                 timeout=TIMEOUT)
            assert run.returncode == 2, f"{args}: exit status {run.returncode}, not 2:\n{run.stdout}{run.stderr}"
            assert run.stdout == "", f"{args}: something started:\n{run.stdout}"
            lines = run.stderr.splitlines()
            assert len(lines) == 1 and expected in lines[0], f"{args}: not one line with {expected!r}:\n{run.stderr}"

    def biometric_fallback_summary():
        """The prompt falls back to the PIN: the summary names the PIN, which is what the server got."""
        demo = Demo([demo_path, "--interactive"])
        for prompt, answer in (("Which transaction?", "2"), ("[a]pprove with the simulated biometric device", "a"),
                               ("The simulated device:", "p"), ("Type the PIN on the pad above", "2580"),
                               ("Which transaction?", "")):
            demo.wait_for(prompt)
            demo.type(answer)
        demo.end_input()
        finish(demo, 0, ("summary: approved by PIN after the biometric prompt fell back to it (authMethod 3)",
                         "every step ended as expected"), absent=("approved by biometrics",))

    def interrupted():
        """Ctrl-C at a prompt: one line, the reference server stopped quietly, the scratch folder gone."""
        demo = Demo([demo_path, "--interactive"])
        demo.wait_for("[Enter] go on: ")
        scratch = re.search(r"keychain: (\S+)/keychain.sqlite", demo.text()).group(1)
        assert os.path.isdir(scratch), scratch
        demo.process.send_signal(signal.SIGINT)
        rc = demo.finish()
        out = demo.text()
        tail = out[demo.seen:]
        assert rc == 130, f"exit status {rc}, not 130:\n{out}"
        assert tail.strip().splitlines() == [
            "interrupted (Ctrl-C): the demo stops; the server is stopped and the scratch folder removed"], tail
        assert "Traceback" not in out, out
        assert not os.path.exists(scratch), f"{scratch} is left behind"

    def failed_step_shows_the_log(extra, cause):
        def run():
            demo = Demo(extra)
            demo.end_input()
            rc = demo.finish()
            out = demo.text()
            assert rc == 1, f"exit status {rc}, not 1:\n{out}"
            under = out.split("NOT AS EXPECTED: ", 1)[1].split("\n== ", 1)[0]
            assert "the SDK's last log lines for this step:" in under, out
            assert re.search(r"QOR request failed: https://127\.0\.0\.1:\d+/vtn-service/rest/actions: " + cause, under), out
        return run

    def refused_port():
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        failed_step_shows_the_log(
            [demo_path, "--scripted", "--server", f"https://127.0.0.1:{port}", "--server-key", info["pubVtnBase64"]],
            re.escape(f'no answer, transport error -1004 (Could not connect to the server.): "Failed to connect to '
                      f'127.0.0.1 port {port}'))()

    def wrong_ca():
        failed_step_shows_the_log(
            [demo_path, "--scripted", "--server", info["host"], "--server-key", info["pubVtnBase64"], "--ca", other_ca],
            re.escape('no answer, transport error -1202 (The certificate for this server is invalid.): '
                      '"SSL certificate problem: unable to get local issuer certificate"'))()

    case("options are checked before anything starts", options_checked_before_start)
    case("the summary after the biometric prompt fell back to the PIN", biometric_fallback_summary)
    case("Ctrl-C at a prompt", interrupted)
    case("a refused port: the SDK's log line under the failed step", refused_port)
    case("a CA that did not sign the server's certificate: the log line under the failed step", wrong_ca)
    case("a pushed session and a linking code typed at the prompts", pushed_session_and_linking_code)
    case("scripted, no --session: the authorization is skipped, the tenant linked", scripted_without_sessions)
    case("scripted, a session from --session", scripted_session)
    case("input ends at the session prompt", input_ends_at_session_prompt)
    case("input ends at the linking-code prompt", input_ends_at_linking_code_prompt)

    server.stdin.close()
    server.wait(30)
    shutil.rmtree(folder, ignore_errors=True)
    print(f"{total[0] - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
