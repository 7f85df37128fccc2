#!/usr/bin/python3
"""The example host app (examples/host_app), built against the installed package, run against the
reference server: it enrolls, and authorizes the session that the server's demo route makes for it,
which this script hands it as a push would; against a port where nothing listens its enrollment fails
and it says so, with the SDK's reason on standard error, and exits 1.

    run_host_app.py HOST_APP REFSERVER
"""

import json
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import urllib.request

TIMEOUT = 120


def main():
    app, refserver = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="qor-host-app-")
    server = subprocess.Popen(["/usr/bin/python3", refserver, "--dir", folder], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    info = json.loads(server.stdout.readline())
    context = ssl.create_default_context(cafile=info["ca"])
    failures = []

    def transaction(installation):
        request = urllib.request.Request(info["host"] + "/demo/transaction", method="POST",
                                         data=json.dumps({"installationId": installation, "kind": "confirm"}).encode(),
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, context=context, timeout=30) as answer:
            return json.loads(answer.read())["sessionId"]

    def enrolls_and_authorizes():
        run = subprocess.Popen([app, info["host"], info["pubVtnBase64"], info["ca"]], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        out = []
        for line in run.stdout:
            out.append(line)
            if line.startswith("installation identifier: "):
                session = transaction(line.split(": ", 1)[1].strip())
                run.stdin.write(f"{session}\n")
                run.stdin.close()
        rc = run.wait(TIMEOUT)
        text = "".join(out) + run.stderr.read()
        assert rc == 0, f"exit status {rc}:\n{text}"
        assert "enrollment: 1 (SUCCESS)" in text, text
        assert "tapping Confirm: delivered" in text, text
        assert "authorization answered, status 1 (SUCCESS), 1 payment(s)" in text, text

    def failed_enrollment_exits_1():
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        run = subprocess.run([app, f"https://127.0.0.1:{port}", info["pubVtnBase64"], info["ca"]],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=TIMEOUT)
        assert run.returncode == 1, f"exit status {run.returncode}:\n{run.stdout}{run.stderr}"
        assert "enrollment: 0 (UNDEFINED)" in run.stdout, run.stdout
        assert "QOR request failed: " in run.stderr and "transport error -1004" in run.stderr, run.stderr

    for name, case in (("enrolls and authorizes against the reference server", enrolls_and_authorizes),
                       ("a failed enrollment exits 1 and says why", failed_enrollment_exits_1)):
        try:
            case()
            print(f"ok    {name}")
        except (AssertionError, subprocess.TimeoutExpired) as error:
            failures.append(name)
            print(f"FAIL  {name}: {error}")
    server.stdin.close()
    server.wait(30)
    shutil.rmtree(folder, ignore_errors=True)
    print(f"{2 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
