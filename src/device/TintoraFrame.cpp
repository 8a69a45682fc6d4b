/*
 * Builds outgoing frames and takes incoming ones apart, without any state of its own. On receipt,
 * cutTintoraFrame first judges from the header how many bytes belong to a frame,
 * decodeTintoraFrame then strips that header, and a parse function splits the body into codes and
 * data. The three builders share one routine, so their header layout cannot drift apart.
 */
#include "device/TintoraFrame.h"

namespace mv {

namespace {

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void put16(Data& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// The length field counts codes and data but not the header: one code with 3 data bytes gives
// length 5 and 11 bytes in all.
Data frame(uint16_t preamble, std::initializer_list<uint16_t> codes, const Data& rest) {
    Data out;
    out.reserve(kTintoraHeaderSize + codes.size() * 2 + rest.size());
    const uint32_t length = uint32_t(codes.size() * 2 + rest.size());
    put16(out, preamble);
    put16(out, uint16_t(length >> 16));
    put16(out, uint16_t(length));
    for (const uint16_t code : codes) put16(out, code);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// Exactly `offset` bytes also count as nothing left, so a returned value holds at least one byte.
std::optional<Data> after(const Data& body, size_t offset) {
    if (body.size() <= offset) return std::nullopt;
    return Data(body.begin() + long(offset), body.end());
}

}  // namespace

TintoraCut cutTintoraFrame(const uint8_t* head, size_t available) {
    if (available < kTintoraHeaderSize) return {};
    const uint16_t preamble = be16(head);
    if (preamble != kTintoraCommandPreamble && preamble != kTintoraMessagePreamble)
        return {TintoraCutStep::BadPreamble, 0};
    // Checked before waiting for the body, so a corrupt length is reported as soon as the header
    // is in. With length 4 the frame takes 10 bytes; 8 available means more are needed.
    const uint32_t length = be32(head + 2);
    if (length > kTintoraMaxFrameLength) return {TintoraCutStep::LengthTooLarge, 0};
    const size_t size = kTintoraHeaderSize + length;
    if (available < size) return {};
    return {TintoraCutStep::Frame, size};
}

// Expects exactly one cut frame: neither preamble nor length is checked again, and everything
// after the header becomes the body. Input shorter than a header yields preamble 0 and an empty
// body, which both parse functions turn down.
TintoraFrame decodeTintoraFrame(const Data& bytes) {
    TintoraFrame frame;
    if (bytes.size() < kTintoraHeaderSize) return frame;
    frame.preamble = be16(bytes.data());
    frame.body.assign(bytes.begin() + long(kTintoraHeaderSize), bytes.end());
    return frame;
}

std::optional<TintoraCodedBody> parseTintoraCodedBody(const TintoraFrame& frame) {
    if (frame.body.size() < 2) return std::nullopt;
    return TintoraCodedBody{be16(frame.body.data()), after(frame.body, 2)};
}

std::optional<TintoraResponse> parseTintoraResponse(const TintoraFrame& frame) {
    if (frame.body.size() < 4) return std::nullopt;
    return TintoraResponse{be16(frame.body.data()), be16(frame.body.data() + 2), after(frame.body, 4)};
}

Data tintoraCommandFrame(uint16_t code, const Data& parameters) {
    return frame(kTintoraCommandPreamble, {code}, parameters);
}

Data tintoraResponseFrame(uint16_t commandCode, uint16_t resultCode, const Data& data) {
    return frame(kTintoraCommandPreamble, {commandCode, resultCode}, data);
}

Data tintoraMessageFrame(uint16_t messageCode, const Data& data) {
    return frame(kTintoraMessagePreamble, {messageCode}, data);
}

}  // namespace mv
