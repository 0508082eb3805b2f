"""A real scribora-service for the benchmarks: a throwaway data folder, one user "bench"
(password "bench") logged in, and a small HTTP/1.1 client that reads whole answers."""
import base64, contextlib, json, os, shutil, socket, subprocess, tempfile

KEY = os.environ.get("SCRIBORA_APP_KEY", "D2E8F014-5B3A-4E9C-8F27-16C4A9B0E35D")
LOGIN = "/userauthmanagement/userloginmanagerhandler.ashx"
TEMPLATES = "/templatemanagement/templatemanagerhandler.ashx"


def request(port, method, path, body=b"", cookie=None, timeout=600):
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    head = f"{method} {path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
    if cookie:
        head += f"Cookie: {cookie}\r\n"
    if body:
        head += f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\n"
    s.sendall(head.encode() + b"\r\n" + body)
    chunks = []
    while True:
        chunk = s.recv(1 << 20)
        if not chunk:
            break
        chunks.append(chunk)
    s.close()
    head, _, payload = b"".join(chunks).partition(b"\r\n\r\n")
    return head.decode("latin-1"), payload


def call(port, path, method, params, cookie=None):
    body = json.dumps({"Method": method, "AppKey": KEY, "Params": params}).encode()
    head, payload = request(port, "POST", path, body, cookie)
    return head, json.loads(payload)


def new_template_params(port, cookie, title, text, **changes):
    """Uploads text as the table title; the sample template's parameters on it, for a new
    template (no Uid), with changes applied."""
    _, reply = call(port, TEMPLATES, "UploadTemplateFontTableItem",
                    {"Title": title, "FileName": f"{title}.txt",
                     "Base64Text": base64.b64encode(text.encode()).decode()}, cookie)
    assert not reply.get("Exception"), reply
    _, templates = call(port, TEMPLATES, "GetTemplateParamList", {}, cookie)
    params = dict(templates[-1])
    params.pop("TemplateUrl", None)
    params.update({"Uid": "", "FontTableTitle": title}, **changes)
    return params


@contextlib.contextmanager
def running_service(binary, fast_hash):
    """Yields (process, port, session cookie). fast_hash: the lowest Argon2 settings."""
    work = tempfile.mkdtemp()
    data = os.path.join(work, "data")
    env = dict(os.environ)
    env.pop("SCRIBORA_SERVICE_FAST_HASH", None)
    if fast_hash:
        env["SCRIBORA_SERVICE_FAST_HASH"] = "1"
    subprocess.run([binary, "user", "add", "bench", "--data", data, "--name", "bench",
                    "--menus", "ManuScriptGen", "--password-stdin"], input=b"bench\n", env=env,
                   check=True, stdout=subprocess.DEVNULL)
    proc = subprocess.Popen([binary, "serve", "--data", data, "--listen", "127.0.0.1:0"],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = int(proc.stdout.readline().split("listening on http://127.0.0.1:")[1].split("/")[0])
        head, _ = call(port, LOGIN, "Login", {"Uid": "bench", "Pwd": "bench"})
        cookie = [l.split(": ", 1)[1].split(";")[0] for l in head.split("\r\n")
                  if l.lower().startswith("set-cookie")][0]
        yield proc, port, cookie
    finally:
        proc.terminate()
        proc.wait(15)
        shutil.rmtree(work, ignore_errors=True)
