/*
 * Accepts connections on a loopback server thread, records their handshakes and incoming frames,
 * and writes frames that a test queues. A connection runs through Serve, which reads the upgrade
 * request, adds it to the log, then either answers and hands over to ReadFrames, refuses, or
 * stalls. Test threads reach a connection only by index: the public senders pass through
 * Impl::Send onto the server thread, where Enqueue and Writer put bytes on the wire in order.
 * Results travel back through the log, which the readers and the Wait functions query. Ending is a
 * queued step too, so output queued before it leaves first.
 */
#include "testing/websocket_server.h"

#include <openssl/evp.h>

#include <atomic>
#include <deque>

#include "testing/http_wire.h"
#include "testing/loopback.h"
#include "testing/record_log.h"

namespace testing_support {

// The first two payload bytes are the code, high byte first: 03 E8 gives 3 * 256 + 232 = 1000. The
// casts to unsigned char keep a byte such as E8 from turning negative where char is signed.
uint16_t WsFrame::CloseCode() const {
    if (opcode != Close || payload.size() < 2) return 0;
    return static_cast<uint16_t>((static_cast<unsigned char>(payload[0]) << 8) |
                                 static_cast<unsigned char>(payload[1]));
}

// A payload of exactly two bytes is a code without a reason, so it gives an empty string.
std::string WsFrame::CloseReason() const {
    return opcode == Close && payload.size() > 2 ? payload.substr(2) : std::string();
}

// Rebuilds messages from the frame list. Text "He" without fin, a Ping, then Continuation "llo"
// with fin gives one entry, "Hello": control frames may sit between fragments and leave inText
// alone. An unfinished message already has its entry, which grows with later fragments.
std::vector<std::string> WsConnection::Texts() const {
    std::vector<std::string> texts;
    bool inText = false;
    for (const auto& f : frames) {
        if (f.opcode == WsFrame::Text) {
            texts.push_back(f.payload);
            inText = !f.fin;
        } else if (f.opcode == WsFrame::Continuation && inText) {
            // inText is set only after a push_back, so back() exists here.
            texts.back() += f.payload;
            inText = !f.fin;
        } else if (f.opcode == WsFrame::Binary) {
            // Continuations that follow belong to the binary message and must not be appended to
            // the last text.
            inText = false;
        }
    }
    return texts;
}

namespace {

constexpr uint64_t kMaxPayload = 64ull * 1024 * 1024;

// The server's proof that it understood the upgrade: SHA-1 over the client's key plus the
// protocol's fixed text, in Base64. The 20 byte digest becomes 28 characters, which with the
// terminating zero fits the 64 byte buffer; n does not count that zero.
std::string AcceptKey(const std::string& key) {
    const std::string input = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha1(), nullptr);
    unsigned char encoded[64];
    const int n = EVP_EncodeBlock(encoded, digest, static_cast<int>(size));
    return std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(n));
}

bool IsUpgrade(const RecordedRequest& r) {
    // A missing header counts as empty here, and a missing version compares unequal to "13", so an
    // ordinary request returns false and gets the 400 in Serve.
    const std::string upgrade = r.Header("Upgrade").value_or("");
    return r.method == "GET" && EqualsNoCase(upgrade, "websocket") &&
           !r.Header("Sec-WebSocket-Key").value_or("").empty() && r.Header("Sec-WebSocket-Version") == "13";
}

// A server frame: never masked.
std::string Encode(const WsFrame& f) {
    std::string out;
    // Top bit for fin, low four bits for the opcode: a final Text frame starts with 0x81, an
    // unfinished one with 0x01.
    out += static_cast<char>((f.fin ? 0x80 : 0) | (f.opcode & 0x0f));
    // The length takes the shortest of three forms. 5 is the single byte 05; 300 is 126 followed
    // by 01 2C; 70000 is 127 followed by 00 00 00 00 00 01 11 70. The limits are 125 and 65535.
    const uint64_t n = f.payload.size();
    if (n < 126) {
        out += static_cast<char>(n);
    } else if (n <= 0xffff) {
        out += static_cast<char>(126);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(n & 0xff);
    } else {
        out += static_cast<char>(127);
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xff);
    }
    return out + f.payload;
}

// Builds what CloseCode and CloseReason take apart. Code 0 means a close frame with no body, and
// the reason is then dropped, because a reason can only follow a code.
std::string ClosePayload(uint16_t code, const std::string& reason) {
    if (code == 0) return {};
    std::string p;
    p += static_cast<char>(code >> 8);
    p += static_cast<char>(code & 0xff);
    return p + reason;
}

// The caller must have at + count bytes in the buffer, and count may be at most 8 or the high
// bytes shift out. Bytes 01 2C give 1, then 1 * 256 + 44 = 300.
uint64_t BigEndian(const std::string& bytes, size_t at, size_t count) {
    uint64_t v = 0;
    for (size_t i = 0; i < count; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

}  // namespace

struct WebSocketServer::Impl {
    // First, so that it outlives the links other members hold; ~Impl stops its thread before any
    // member goes.
    net::Loopback loop;

    // What follows a queued write.
    enum class Then { Nothing, Finish, Drop };
    // The step in `then` is taken once the bytes are written. Empty bytes write nothing and leave
    // just the step.
    struct Outgoing {
        std::string bytes;
        Then then = Then::Nothing;
    };
    // One connection; server thread only.
    struct Conn {
        std::shared_ptr<net::Link> link;
        size_t index = 0;
        bool upgraded = false;
        // Set when our close is queued, so ReadFrames takes the client's close as the answer and
        // does not echo it.
        bool closeSent = false;
        bool ending = false;  // a finish or drop is queued: nothing more is sent
        // Goes further than ending: the link is closed and the writer discards what is still
        // queued.
        bool ended = false;
        // A Writer is active for this connection. It keeps a second one from starting, whose bytes
        // could mix with the first one's.
        bool writing = false;
        std::deque<Outgoing> out;
    };

    explicit Impl(const std::optional<TlsIdentity>& tls) : loop(tls) {
        // Started in the constructor body, when the flags, log and conns declared below are
        // already built, since Serve uses them from the first connection on.
        loop.Start([this](std::shared_ptr<net::Link> link) { return Serve(std::move(link)); });
    }
    ~Impl() { loop.Stop(); }

    void MarkEnded(Conn& c) {
        // Reader and writer can both get here for one connection: a drop closes the link, which
        // ends ReadFrames, and Serve then calls this again.
        if (c.ended) return;
        c.ended = true;
        c.link->Close();
        log.Edit(c.index, [](WsConnection& r) { r.open = false; });
    }

    // Server thread only. It never waits: the bytes join the queue, and a Writer is started if
    // none is active.
    void Enqueue(const std::shared_ptr<Conn>& c, std::string bytes, Then then = Then::Nothing) {
        if (then != Then::Nothing) c->ending = true;
        c->out.push_back({std::move(bytes), then});
        if (!c->writing) {
            c->writing = true;
            net::asio::co_spawn(loop.Io(), Writer(c), net::asio::detached);
        }
    }

    // Sends the queue in order and exits when it is empty, so an idle connection has no writer. It
    // holds its own reference to the connection because it runs detached from Serve.
    net::asio::awaitable<void> Writer(std::shared_ptr<Conn> c) {
        while (!c->out.empty() && !c->ended) {
            Outgoing o = std::move(c->out.front());
            c->out.pop_front();
            if (!o.bytes.empty() && !co_await c->link->Send(std::move(o.bytes))) {
                // After a failed send the rest of the queue cannot arrive, so the connection ends
                // at once.
                MarkEnded(*c);
                break;
            }
            // Finish shuts the link down in order before it is closed; Drop goes straight to
            // MarkEnded.
            if (o.then == Then::Finish) co_await c->link->Finish();
            if (o.then != Then::Nothing) MarkEnded(*c);
        }
        // There is no co_await between the loop's last check and clearing the flag, so no Enqueue
        // can run in between and leave its bytes without a writer.
        c->out.clear();
        c->writing = false;
    }

    net::asio::awaitable<void> Serve(std::shared_ptr<net::Link> link) {
        std::string pending;
        std::optional<net::WireRequest> wire = co_await net::ReadRequest(*link, pending);
        // Without a complete request nothing is recorded, so a client that gives up during the TLS
        // handshake does not count as a connection.
        if (!wire) co_return;
        auto c = std::make_shared<Conn>();
        c->link = link;
        WsConnection record;
        record.handshake = std::move(wire->request);
        // A copy, since the record is moved into the log before the key is needed for the answer.
        const RecordedRequest handshake = record.handshake;
        const bool upgrade = IsUpgrade(handshake);
        // The stall flag is read once, here. Switching it off later does not release a connection
        // that is already stalled.
        c->upgraded = record.upgraded = upgrade && !stallHandshake;
        // Recorded and, when upgraded, the answer queued in one step: a frame the test sends as soon as
        // it sees the connection goes out after the answer.
        c->index = log.Add(std::move(record));
        // No co_await lies between the log entry and this line, which keeps both indexes in step
        // when connections arrive together.
        conns.push_back(c);

        if (c->upgraded) {
            Enqueue(c,
                    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: " +
                        AcceptKey(*handshake.Header("Sec-WebSocket-Key")) + "\r\n\r\n");
            // After a close handshake the writer ends the connection; it must be the only reader then.
            if (co_await ReadFrames(c, pending)) co_return;
        } else if (!upgrade) {
            // Written directly, not queued: Send refuses connections that are not upgraded, so no
            // Writer can be using this link.
            if (co_await link->Send(
                    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")) {
                co_await link->Finish();
            }
        } else {
            co_await link->Drain();  // stalled: read and never answer
        }
        MarkEnded(*c);
    }

    // Records frames until the link ends (false) or a close handshake is complete and the writer has
    // been told to finish the connection (true).
    net::asio::awaitable<bool> ReadFrames(std::shared_ptr<Conn> c, std::string& pending) {
        for (;;) {
            // pending carries over whatever ReadRequest left in it, so frames sent right behind
            // the request are parsed too.
            if (!co_await c->link->ReadAtLeast(pending, 2)) co_return false;
            WsFrame f;
            f.fin = (pending[0] & 0x80) != 0;
            f.opcode = static_cast<uint8_t>(pending[0] & 0x0f);
            f.masked = (pending[1] & 0x80) != 0;
            // Values up to 125 are the length itself; 126 puts it in the next two bytes, 127 in
            // the next eight. A masked 300 byte frame has head 2 + 2 + 4 = 8 and takes 308 bytes.
            uint64_t size = pending[1] & 0x7f;
            size_t head = 2;
            if (size >= 126) {
                const size_t extra = size == 126 ? 2 : 8;
                if (!co_await c->link->ReadAtLeast(pending, head + extra)) co_return false;
                size = BigEndian(pending, head, extra);
                head += extra;
            }
            // Checked before head + size is formed and waited for, so a huge announced length
            // neither overflows the sum nor fills memory. The frame is not recorded and the
            // connection ends.
            if (size > kMaxPayload) co_return false;
            const size_t maskAt = head;
            if (f.masked) head += 4;
            if (!co_await c->link->ReadAtLeast(pending, head + size)) co_return false;
            f.payload = pending.substr(head, size);
            if (f.masked) {
                // The four key bytes repeat over the payload, so payload byte 5 is combined with
                // key byte 1. The key is read from pending, which is why the erase comes
                // afterwards.
                for (size_t i = 0; i < f.payload.size(); ++i) f.payload[i] ^= pending[maskAt + i % 4];
            }
            pending.erase(0, head + size);

            // Copied first, because the frame is moved into the log and the replies below still
            // need both.
            const uint8_t opcode = f.opcode;
            const std::string payload = f.payload;
            // Recorded and answered without a co_await in between: a test that sees a ping in the
            // log and then sends something finds the pong queued ahead of it.
            log.Edit(c->index, [&](WsConnection& r) { r.frames.push_back(std::move(f)); });
            if (opcode == WsFrame::Ping && autoReplies && !c->ending) {
                Enqueue(c, Encode({WsFrame::Pong, true, false, payload}));
            } else if (opcode == WsFrame::Close && !c->ending && (c->closeSent || autoReplies)) {
                // Our close answered, or theirs echoed: either way the handshake is complete.
                Enqueue(c, c->closeSent ? std::string() : Encode({WsFrame::Close, true, false, payload}),
                        Then::Finish);
                co_return true;
            }
        }
    }

    // Runs on the server thread, which alone may touch conns. True means queued, not delivered.
    bool Send(size_t index, WsFrame frame, Then then = Then::Nothing) {
        return loop.Call<bool>(
            [this, index, frame = std::move(frame), then] {
                if (index >= conns.size()) return false;
                const std::shared_ptr<Conn>& c = conns[index];
                if (!c->upgraded || c->ending || c->ended) return false;
                if (frame.opcode == WsFrame::Close) c->closeSent = true;
                // A drop ignores its frame; encoding the default one would send an empty text
                // message first.
                Enqueue(c, then == Then::Drop ? std::string() : Encode(frame), then);
                return true;
            },
            false);
    }

    // Atomic because test threads set these two flags while the server thread reads them.
    std::atomic<bool> autoReplies{true};
    std::atomic<bool> stallHandshake{false};
    RecordLog<WsConnection> log;
    std::vector<std::shared_ptr<Conn>> conns;  // server thread only; index as in the log
};

WebSocketServer::WebSocketServer() : impl_(std::make_unique<Impl>(std::nullopt)) {}
WebSocketServer::WebSocketServer(const TlsIdentity& tls) : impl_(std::make_unique<Impl>(tls)) {}
WebSocketServer::~WebSocketServer() = default;

uint16_t WebSocketServer::Port() const {
    return impl_->loop.Port();
}

std::string WebSocketServer::Url(std::string_view path) const {
    return UrlAt("127.0.0.1", path);
}

std::string WebSocketServer::UrlAt(std::string_view host, std::string_view path) const {
    return impl_->loop.Url("ws", "wss", host, path);
}

void WebSocketServer::SetAutoReplies(bool on) {
    impl_->autoReplies = on;
}
void WebSocketServer::SetStallHandshake(bool on) {
    impl_->stallHandshake = on;
}

size_t WebSocketServer::ConnectionCount() const {
    return impl_->log.Count();
}

WsConnection WebSocketServer::Connection(size_t index) const {
    WsConnection c;
    // The type's default is open, which would make an index without a connection look alive.
    c.open = false;
    impl_->log.Get(index, c);
    return c;
}

std::vector<WsConnection> WebSocketServer::Connections() const {
    return impl_->log.All();
}

bool WebSocketServer::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) const {
    return impl_->log.WaitUntil(done, limit);
}

bool WebSocketServer::WaitForConnections(size_t n, std::chrono::milliseconds limit) const {
    return WaitUntil([&] { return ConnectionCount() >= n; }, limit);
}

bool WebSocketServer::WaitForFrames(size_t index, size_t n, std::chrono::milliseconds limit) const {
    return WaitUntil([&] { return Connection(index).frames.size() >= n; }, limit);
}

bool WebSocketServer::WaitForTexts(size_t index, size_t n, std::chrono::milliseconds limit) const {
    return WaitUntil([&] { return Connection(index).Texts().size() >= n; }, limit);
}

bool WebSocketServer::WaitForClosed(size_t index, std::chrono::milliseconds limit) const {
    // The count check matters: a connection that has not arrived yet also reads as not open, and
    // the wait would end at once.
    return WaitUntil([&] { return index < ConnectionCount() && !Connection(index).open; }, limit);
}

void WebSocketServer::Wake() {
    impl_->log.Touch();
}

bool WebSocketServer::SendText(size_t index, std::string text) {
    return impl_->Send(index, {WsFrame::Text, true, false, std::move(text)});
}

bool WebSocketServer::SendBinary(size_t index, std::string bytes) {
    return impl_->Send(index, {WsFrame::Binary, true, false, std::move(bytes)});
}

bool WebSocketServer::SendPing(size_t index, std::string payload) {
    return impl_->Send(index, {WsFrame::Ping, true, false, std::move(payload)});
}

bool WebSocketServer::SendClose(size_t index, uint16_t code, std::string reason) {
    return impl_->Send(index, {WsFrame::Close, true, false, ClosePayload(code, reason)});
}

bool WebSocketServer::SendFrame(size_t index, WsFrame frame) {
    return impl_->Send(index, std::move(frame));
}

bool WebSocketServer::Drop(size_t index) {
    return impl_->Send(index, {}, Impl::Then::Drop);
}

}  // namespace testing_support
