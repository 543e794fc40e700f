/*
 * Keeps at most one announced file transfer. announce parses "size,path", answers "Error#" for a
 * bad size, an oversized file or a path that cannot be stored, and records the next connection id.
 * poll then greets the first data connection from that id on, and drops a claimed channel that
 * stays idle too long. receive collects bytes up to the size, writes the file and answers
 * "Downloaded#". A null stream_ means no transfer is running.
 */
#include "stream_upload.h"

#include "sim/command_words.h"
#include "sim/connections.h"
#include "sim/ticks.h"

namespace sim {

struct StreamUpload::Stream {
    std::int64_t size = 0;
    std::string path;
    ConnectionId first_connection = 0;  // connections from this one on came after the announcement
    // -1 until greet binds a data connection; unclaimed tests for that.
    ConnectionId data = -1;
    std::string received;
    // Refreshed by announce, greet and each receive; poll's idle timeout counts from it.
    std::uint32_t last_activity = 0;
};

StreamUpload::StreamUpload(const ControllerOptions& options, RootFolder& files,
                           Transcript& transcript, Connections& connections)
    : options_(options), files_(files), transcript_(transcript), connections_(connections) {}

StreamUpload::~StreamUpload() = default;

bool StreamUpload::unclaimed() const {
    return stream_ && stream_->data < 0;
}

bool StreamUpload::carried_by(ConnectionId id) const {
    return stream_ && stream_->data == id;
}

void StreamUpload::announce(Session& s, const std::string& args) {
    // A new announcement first ends any running stream, recording it as abandoned.
    if (stream_) abandon("new stream announced");
    const std::size_t comma = args.find(',');
    const auto size = whole_number(args.substr(0, comma));
    // "12,/a" gives size 12 and path "/a"; without a comma or with a size that is not a number,
    // the answer is "Error#".
    if (comma == std::string::npos || !size ||
        static_cast<std::size_t>(*size) > options_.max_upload_bytes ||
        !files_.can_store(args.substr(comma + 1))) {
        return connections_.send(s, "Error#");
    }
    stream_ = std::make_unique<Stream>();
    stream_->size = *size;
    stream_->path = args.substr(comma + 1);
    stream_->last_activity = now();
    // Connections already open, the announcing one included, have lower ids and so can never be
    // taken for the data.
    stream_->first_connection = connections_.next_id();
    connections_.send(s, "Start#");
}

void StreamUpload::poll(std::uint32_t t) {
    // An announced stream goes to the first data connection made after the
    // announcement, greeted here rather than while the transport is still
    // taking the connection.
    if (unclaimed()) {
        const auto& all = connections_.all();
        // lower_bound skips every connection older than the announcement.
        for (auto it = all.lower_bound(stream_->first_connection); it != all.end(); ++it) {
            if (it->second->channel == Channel::Data) {
                greet(*it->second);
                break;
            }
        }
    }
    // Only a claimed stream times out. The id is copied first because abandon resets stream_, and
    // abandon clears the streaming flag before the connection is dropped and erased.
    if (stream_ && stream_->data >= 0 &&
        due(t, stream_->last_activity + options_.stream_timeout_ms)) {
        const ConnectionId data = stream_->data;
        abandon("data channel idle");
        connections_.drop(data);
        connections_.erase(data);
    }
}

void StreamUpload::greet(Session& data) {
    stream_->data = data.id;
    data.streaming = true;
    stream_->last_activity = now();
    connections_.send(data, std::to_string(stream_->size) + "," + stream_->path + "#");
    // A zero-size file is completed at once with an empty write.
    if (stream_->size == 0) receive(data, "");
}

void StreamUpload::receive(Session& data, const std::string& bytes) {
    Stream& st = *stream_;
    st.last_activity = now();
    // Bytes beyond the announced size are discarded: with size 10 and 8 received, 5 new bytes add
    // only 2.
    const std::size_t wanted = static_cast<std::size_t>(st.size) - st.received.size();
    st.received += bytes.substr(0, wanted);
    if (options_.faults.stall_data_channel ||
        st.received.size() < static_cast<std::size_t>(st.size)) {
        return;
    }
    // Cleared before the write, so later bytes on this connection are no longer taken as stream
    // data.
    data.streaming = false;
    if (!files_.write(st.path, st.received)) {
        abandon("cannot write " + st.path);
        return;
    }
    transcript_.add(Channel::Data, TranscriptEntry::Kind::Upload,
                    "DOWNNEF " + st.path + " " + upload_summary(st.received));
    // The stream is cleared before the reply goes out.
    stream_.reset();
    connections_.send(data, "Downloaded#");
}

void StreamUpload::abandon(const std::string& why) {
    if (!stream_) return;
    transcript_.add(Channel::Data, TranscriptEntry::Kind::Upload,
                    "DOWNNEF " + stream_->path + " abandoned (" + why + ") after " +
                        upload_summary(stream_->received));
    // The data connection's flag is cleared only if that connection still exists.
    if (Session* data = stream_->data >= 0 ? connections_.find(stream_->data) : nullptr)
        data->streaming = false;
    stream_.reset();
}

}  // namespace sim
