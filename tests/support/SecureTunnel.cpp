#include "support/SecureTunnel.h"

#include "core/Handles.h"
#include "core/text/Strings.h"
#include "support/Waiting.h"

#include <stdexcept>

#include <wincrypt.h>

namespace test {
namespace {

/// One for the whole prefix: a process reads its trusted roots only once.
constexpr wchar_t kKeyFolder[] = L"C:\\tunnel-keys";

/// A program of the host. It ends when its script is deleted, and after five minutes at the latest.
constexpr std::string_view kScript = R"py(
import os, select, socket, ssl, subprocess, sys, threading, time

script, keys, server_port = sys.argv
folder = os.path.dirname(script)

def certify(name, subject, *more):
    if not os.path.exists(f"{keys}/{name}.pem"):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-noenc", "-days", "2", "-subj", subject,
                        "-keyout", f"{name}.key", "-out", f"{name}.pem", *more], cwd=keys, check=True, capture_output=True)

def identity(name, authority):
    certify(name + "-root", "/CN=" + authority)
    certify(name, "/CN=*.zerva.example", "-CA", f"{name}-root.pem", "-CAkey", f"{name}-root.key",
            "-addext", "basicConstraints=CA:FALSE", "-addext", "subjectAltName=DNS:*.zerva.example")
    with open(f"{folder}/chain.pem", "w") as chain:
        chain.writelines(open(f"{keys}/{part}.pem").read() for part in (name, name + "-root"))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(chain.name, f"{keys}/{name}.key")
    return context

def tunnel(client):
    try:
        head = b""
        while not head.endswith(b"\r\n\r\n") and (more := client.recv(4096)):
            head += more
        client.sendall(b"HTTP/1.1 200 OK\r\n\r\n")
        context = stranger if b"stranger." in head else trusted
        with context.wrap_socket(client, server_side=True) as secure, \
                socket.create_connection(("127.0.0.1", int(server_port))) as plain:
            while True:
                source = select.select([secure, plain], [], [])[0][0]
                if not (data := source.recv(1 << 16)):
                    return
                (plain if source is secure else secure).sendall(data)
    except OSError:
        client.close()

def publish(name, data):
    with open(f"{folder}/new", "wb") as file:
        file.write(data)
    os.rename(file.name, f"{folder}/{name}")

trusted, stranger = identity("trusted", "Felko Test Root"), identity("stranger", "Nobody")
listener = socket.create_server(("127.0.0.1", 0))
publish("root.der", ssl.PEM_cert_to_DER_cert(open(f"{keys}/trusted-root.pem").read()))
publish("port", b"%d" % listener.getsockname()[1])

deadline = time.monotonic() + 300
while os.path.exists(script) and time.monotonic() < deadline:
    if select.select([listener], [], [], 0.02)[0]:
        threading.Thread(target=tunnel, args=(listener.accept()[0],), daemon=True).start()
os.remove(f"{folder}/port")
)py";

void trustRoot(const std::string& certificate)
{
    const HCERTSTORE roots = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    const bool added =
        CertAddEncodedCertificateToStore(roots, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(certificate.data()),
                                         certificate.size(), CERT_STORE_ADD_USE_EXISTING, nullptr);
    CertCloseStore(roots, 0);
    if (!added)
        throw std::runtime_error("cannot trust the tunnel's authority");
}

} // namespace

SecureTunnel::SecureTunnel(std::uint16_t serverPort)
{
    startHostProgram(L"/usr/bin/python3",
                     concat(L"\"", hostPath(writeFile(folder_ / L"tunnel.py", kScript)), L"\" \"",
                            hostPath(makeFolder(kKeyFolder)), L"\" ", std::to_wstring(serverPort)));
    if (!eventually([this] { return exists(folder_ / L"port"); }))
        throw std::runtime_error("the tunnel did not start");

    trustRoot(readFile(folder_ / L"root.der"));
    settings_.emplace(ProxyChoice{.proxy = L"127.0.0.1:" + fromUTF8String(readFile(folder_ / L"port"))});
}

SecureTunnel::~SecureTunnel()
{
    DeleteFileW((folder_ / L"tunnel.py").c_str());
    static_cast<void>(eventually([this] { return !exists(folder_ / L"port"); }));
}

} // namespace test
