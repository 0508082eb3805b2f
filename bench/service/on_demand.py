#!/usr/bin/env python3
"""A template of every CJK Unified Ideograph (97,000+ characters, about 1,200 A4 pages): how long
GetTemplateItem takes, and how long the first page takes to arrive after it. Pages are rendered
when asked for, so neither grows with the number of pages.

Usage: on_demand.py path/to/scribora-service [runs]
"""
import base64, json, os, socket, statistics, subprocess, sys, tempfile, time

KEY = os.environ.get("SCRIBORA_APP_KEY", "D2E8F014-5B3A-4E9C-8F27-16C4A9B0E35D")
LOGIN = "/userauthmanagement/userloginmanagerhandler.ashx"
TEMPLATES = "/templatemanagement/templatemanagerhandler.ashx"
# The blocks of CJK Unified Ideographs, up to Extension I.
BLOCKS = [(0x4E00, 0x9FFF), (0x3400, 0x4DBF), (0x20000, 0x2A6DF), (0x2A700, 0x2B739),
          (0x2B740, 0x2B81D), (0x2B820, 0x2CEA1), (0x2CEB0, 0x2EBE0), (0x2EBF0, 0x2EE5D),
          (0x30000, 0x3134A), (0x31350, 0x323AF)]


def request(port, method, path, body=b"", cookie=None):
    s = socket.create_connection(("127.0.0.1", port))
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
    data = b"".join(chunks)
    head, _, payload = data.partition(b"\r\n\r\n")
    return head.decode("latin-1"), payload


def call(port, path, method, params, cookie=None):
    body = json.dumps({"Method": method, "AppKey": KEY, "Params": params}).encode()
    head, payload = request(port, "POST", path, body, cookie)
    return head, json.loads(payload)


def main():
    service, runs = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 5
    work = tempfile.mkdtemp()
    data = os.path.join(work, "data")
    env = dict(os.environ, SCRIBORA_SERVICE_FAST_HASH="1")
    subprocess.run([service, "user", "add", "bench", "--data", data, "--name", "bench",
                    "--menus", "ManuScriptGen", "--password-stdin"], input=b"bench\n", env=env,
                   check=True, stdout=subprocess.DEVNULL)
    proc = subprocess.Popen([service, "serve", "--data", data, "--listen", "127.0.0.1:0"],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = int(proc.stdout.readline().split("listening on http://127.0.0.1:")[1].split("/")[0])
        head, _ = call(port, LOGIN, "Login", {"Uid": "bench", "Pwd": "bench"})
        cookie = [l.split(": ", 1)[1].split(";")[0] for l in head.split("\r\n")
                  if l.lower().startswith("set-cookie")][0]
        text = "".join(chr(c) for a, b in BLOCKS for c in range(a, b + 1))
        _, reply = call(port, TEMPLATES, "UploadTemplateFontTableItem",
                        {"Title": "中日韩统一表意文字", "FileName": "cjk.txt",
                         "Base64Text": base64.b64encode(text.encode()).decode()}, cookie)
        assert not reply.get("Exception"), reply
        _, templates = call(port, TEMPLATES, "GetTemplateParamList", {}, cookie)
        params = dict(templates[-1])
        params.pop("TemplateUrl", None)
        params.update({"Uid": "", "FontTableTitle": "中日韩统一表意文字", "WriteCount": 1})
        generation, first_page, pages = [], [], 0
        for i in range(runs):
            params["Title"] = f"全部汉字 {i}"
            t0 = time.perf_counter()
            _, made = call(port, TEMPLATES, "GetTemplateItem", params, cookie)
            t1 = time.perf_counter()
            assert not made.get("Exception"), made
            url = made["TemplateUrl"]
            path = url[url.index("/", len("http://")):]
            head, svg = request(port, "GET", path + "pages/1.svg")
            t2 = time.perf_counter()
            assert head.startswith("HTTP/1.1 200") and b"<svg" in svg, head
            generation.append((t1 - t0) * 1000)
            first_page.append((t2 - t1) * 1000)
            _, layout = request(port, "GET", path + "layout.json")
            pages = json.loads(layout)["pageCount"]
        print(f"{len(text):,} characters, {pages:,} pages; median of {runs} runs:")
        print(f"  GetTemplateItem: {statistics.median(generation):.0f} ms (goal: <= 500 ms)")
        print(f"  first page served after it: {statistics.median(first_page):.1f} ms"
              f" (goal: <= 50 ms)")
    finally:
        proc.terminate()
        proc.wait(15)


if __name__ == "__main__":
    main()
