// cJpeg2000: JPEG 2000 through OpenJPEG, with its streams kept in memory.
#include "peers/Jpeg2000.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Deleters that hand each OpenJPEG object back to its own destroy function. This happens on every
// return path of Encode and Decode.
struct CodecCloser {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamCloser {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageCloser {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using CodecPointer = std::unique_ptr<opj_codec_t, CodecCloser>;
using StreamPointer = std::unique_ptr<opj_stream_t, StreamCloser>;
using ImagePointer = std::unique_ptr<opj_image_t, ImageCloser>;

// CDF 9/7 over 5 levels gives 6 resolutions.
constexpr int kResolutions = 6;

// OpenJPEG's errors become the text of Error; its warnings and notes are dropped.
void KeepError(const char* message, void* error) {
    // assign replaces rather than appends, so Error holds the latest message OpenJPEG reported.
    static_cast<std::string*>(error)->assign(message);
}

// Where the encoder writes: the codestream and a position that a seek may move back.
struct Sink {
    // Points at cJpeg2000's Bytes, so the codestream lands straight in the member that Stream
    // returns.
    std::vector<uint8_t>* Bytes;
    size_t Position = 0;
};

OPJ_SIZE_T SinkWrite(void* from, OPJ_SIZE_T count, void* user) {
    Sink& sink = *static_cast<Sink*>(user);
    const auto* bytes = static_cast<const uint8_t*>(from);
    std::vector<uint8_t>& out = *sink.Bytes;
    // At the end, a write appends. After a seek back, it overwrites in place and grows the vector
    // if it runs past the end.
    if (sink.Position == out.size()) {
        out.insert(out.end(), bytes, bytes + count);
    } else {
        if (sink.Position + count > out.size()) out.resize(sink.Position + count);
        std::copy_n(bytes, count, out.begin() + static_cast<std::ptrdiff_t>(sink.Position));
    }
    // Position moves past the write whichever branch ran. Every byte is taken, so the full count
    // is returned.
    sink.Position += count;
    return count;
}

OPJ_BOOL SinkSeek(OPJ_OFF_T to, void* user) {
    Sink& sink = *static_cast<Sink*>(user);
    // A seek past the end pads the vector with zero bytes, so a later write at Position always
    // lands inside or at the end.
    if (to < 0) return OPJ_FALSE;
    sink.Position = static_cast<size_t>(to);
    if (sink.Position > sink.Bytes->size()) sink.Bytes->resize(sink.Position);
    return OPJ_TRUE;
}

OPJ_OFF_T SinkSkip(OPJ_OFF_T count, void* user) {
    const Sink& sink = *static_cast<Sink*>(user);
    // A skip is a seek relative to Position. It returns -1 when that seek fails, as it does for a
    // negative target.
    return SinkSeek(static_cast<OPJ_OFF_T>(sink.Position) + count, user) ? count : -1;
}

// Where the decoder reads: the codestream and the read position.
struct Source {
    std::span<const uint8_t> Bytes;
    size_t Position = 0;
};

OPJ_SIZE_T SourceRead(void* to, OPJ_SIZE_T count, void* user) {
    Source& source = *static_cast<Source*>(user);
    // Skip and Seek keep Position within 0..size, so the subtraction cannot wrap. n is the smaller
    // of what is asked and what is left.
    const size_t n = std::min(count, source.Bytes.size() - source.Position);
    // OpenJPEG takes (OPJ_SIZE_T)-1, not 0, as the end of the stream.
    if (n == 0) return static_cast<OPJ_SIZE_T>(-1);
    std::copy_n(source.Bytes.begin() + static_cast<std::ptrdiff_t>(source.Position), n,
                static_cast<uint8_t*>(to));
    source.Position += n;
    return n;
}

OPJ_OFF_T SourceSkip(OPJ_OFF_T count, void* user) {
    Source& source = *static_cast<Source*>(user);
    const auto to = static_cast<OPJ_OFF_T>(source.Position) + count;
    // Unlike the sink, the source cannot move past its end: a target outside 0..size fails and
    // Position stays where it was.
    if (to < 0 || to > static_cast<OPJ_OFF_T>(source.Bytes.size())) return -1;
    source.Position = static_cast<size_t>(to);
    return count;
}

OPJ_BOOL SourceSeek(OPJ_OFF_T to, void* user) {
    Source& source = *static_cast<Source*>(user);
    if (to < 0 || to > static_cast<OPJ_OFF_T>(source.Bytes.size())) return OPJ_FALSE;
    source.Position = static_cast<size_t>(to);
    return OPJ_TRUE;
}

// The picture as three unsigned 8-bit components, one plane each.
ImagePointer ImageFromPicture(const RgbPicture& picture) {
    // Zero-initialised, so sgnd is 0 and each component is unsigned. dx and dy of 1 give one
    // sample per pixel in every plane.
    opj_image_cmptparm_t parameters[3] = {};
    for (opj_image_cmptparm_t& component : parameters) {
        component.dx = 1;
        component.dy = 1;
        component.w = static_cast<OPJ_UINT32>(picture.Width);
        component.h = static_cast<OPJ_UINT32>(picture.Height);
        component.prec = 8;
    }
    ImagePointer image(opj_image_create(3, parameters, OPJ_CLRSPC_SRGB));
    if (!image) return image;
    // The image's right and bottom edges are set so that its area covers the whole picture.
    image->x1 = static_cast<OPJ_UINT32>(picture.Width);
    image->y1 = static_cast<OPJ_UINT32>(picture.Height);
    const size_t pixels = size_t(picture.Width) * size_t(picture.Height);
    const uint8_t* rgb = picture.Pixels.data();
    OPJ_INT32* red = image->comps[0].data;
    OPJ_INT32* green = image->comps[1].data;
    OPJ_INT32* blue = image->comps[2].data;
    // Deinterleaves the packed bytes. Pixel i's red, green and blue sit at bytes 3i, 3i+1 and
    // 3i+2, so pixel 2 is at 6, 7 and 8.
    for (size_t i = 0; i < pixels; ++i) {
        red[i] = rgb[3 * i];
        green[i] = rgb[3 * i + 1];
        blue[i] = rgb[3 * i + 2];
    }
    return image;
}

} // namespace

bool cJpeg2000::Encode(const RgbPicture& picture, float ratio) {
    // Cleared first, so Stream is empty if anything below fails.
    Bytes.clear();
    ImagePointer image = ImageFromPicture(picture);
    CodecPointer codec(opj_create_compress(OPJ_CODEC_J2K));
    StreamPointer stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!image || !codec || !stream) {
        Error = "OpenJPEG could not get the memory to code the picture.";
        return false;
    }
    // A general reason stays in Error if a step fails without OpenJPEG reporting one. KeepError
    // replaces it with OpenJPEG's own message.
    Error = "OpenJPEG could not code the picture.";
    opj_set_error_handler(codec.get(), KeepError, &Error);

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    // irreversible picks the 9/7 wavelet and numresolution 6 gives its 5 levels. tcp_mct turns on
    // the colour transform across the three components. cp_disto_alloc makes the single layer aim
    // at the ratio in tcp_rates[0].
    parameters.irreversible = 1;
    parameters.numresolution = kResolutions;
    parameters.tcp_mct = 1;
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = ratio;
    parameters.cp_disto_alloc = 1;

    // sink lives on the stack for this call only. The stream reaches it through the user data,
    // with no free function since the stream owns nothing.
    Sink sink{&Bytes};
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), SinkWrite);
    opj_stream_set_skip_function(stream.get(), SinkSkip);
    opj_stream_set_seek_function(stream.get(), SinkSeek);

    // No worker threads, whatever OPJ_NUM_THREADS says: every codec is timed on one thread.
    const bool coded = opj_setup_encoder(codec.get(), &parameters, image.get()) &&
                       opj_codec_set_threads(codec.get(), 0) &&
                       opj_start_compress(codec.get(), image.get(), stream.get()) &&
                       opj_encode(codec.get(), stream.get()) &&
                       opj_end_compress(codec.get(), stream.get());
    // The && chain stops at the first step that fails, so each call runs only after the ones
    // before it succeeded. Any partial codestream is then dropped.
    if (!coded) {
        Bytes.clear();
        return false;
    }
    // Success clears the reason preset above.
    Error.clear();
    return true;
}

bool cJpeg2000::Decode(std::span<const uint8_t> codestream, RgbPicture& picture) {
    CodecPointer codec(opj_create_decompress(OPJ_CODEC_J2K));
    // OPJ_TRUE makes this an input stream, where Encode's OPJ_FALSE made an output one.
    StreamPointer stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!codec || !stream) {
        Error = "OpenJPEG could not get the memory to decode.";
        return false;
    }
    Error = "OpenJPEG could not decode the codestream.";
    opj_set_error_handler(codec.get(), KeepError, &Error);

    Source source{codestream};
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    // The length tells OpenJPEG where the codestream ends before it starts reading.
    opj_stream_set_user_data_length(stream.get(), codestream.size());
    opj_stream_set_read_function(stream.get(), SourceRead);
    opj_stream_set_skip_function(stream.get(), SourceSkip);
    opj_stream_set_seek_function(stream.get(), SourceSeek);

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* decoded = nullptr;
    const bool header = opj_setup_decoder(codec.get(), &parameters) &&
                        opj_codec_set_threads(codec.get(), 0) &&
                        opj_read_header(stream.get(), codec.get(), &decoded);
    // Wrapped before any test, so the header's image is freed even when a later step fails.
    // opj_decode runs only when the header was read.
    ImagePointer image(decoded);
    if (!header || !opj_decode(codec.get(), stream.get(), image.get()) ||
        !opj_end_decompress(codec.get(), stream.get()))
        return false;

    // Width and height come from the image's area, whose origin x0, y0 is not taken to be 0.
    const OPJ_UINT32 width = image->x1 - image->x0;
    const OPJ_UINT32 height = image->y1 - image->y0;
    if (image->numcomps != 3) {
        Error = "The codestream does not hold three components.";
        return false;
    }
    // Each component must be a full unsigned 8-bit plane of that size, as Encode makes them,
    // before its data is read as width times height samples.
    for (OPJ_UINT32 c = 0; c < 3; ++c) {
        const opj_image_comp_t& component = image->comps[c];
        if (component.w != width || component.h != height || component.prec != 8 ||
            component.sgnd != 0 || !component.data) {
            Error = "The codestream's components are not three full planes of 8 bits.";
            return false;
        }
    }
    picture.Resize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    const size_t pixels = size_t(width) * height;
    const OPJ_INT32* red = image->comps[0].data;
    const OPJ_INT32* green = image->comps[1].data;
    const OPJ_INT32* blue = image->comps[2].data;
    uint8_t* rgb = picture.Pixels.data();
    // The irreversible transform can overshoot 0..255 by a little.
    auto byte = [](OPJ_INT32 v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    for (size_t i = 0; i < pixels; ++i) {
        rgb[3 * i] = byte(red[i]);
        rgb[3 * i + 1] = byte(green[i]);
        rgb[3 * i + 2] = byte(blue[i]);
    }
    Error.clear();
    return true;
}

Jpeg2000Rate FitJpeg2000Rate(cJpeg2000& codec, const RgbPicture& picture, size_t targetBytes) {
    constexpr int kTries = 16;
    // Three bytes a pixel, the same measure Encode's ratio counts, so a 100 by 100 picture is
    // 30000 bytes.
    const double pictureBytes = 3.0 * double(picture.Width) * double(picture.Height);
    Jpeg2000Rate best;
    Jpeg2000Rate smallest;
    // The smallest ratio found to fit and the largest found too large bracket the answer.
    double fits = 0.0;
    double over = 0.0;
    // The first guess is the picture's bytes over the target, with a target of 0 taken as 1. For
    // 30000 bytes and a target of 3000 the ratio is 10.
    auto ratio = static_cast<float>(pictureBytes / double(std::max<size_t>(targetBytes, 1)));
    size_t previous = 0;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        // A failed encode ends the search with ratio 0 and bytes 0.
        if (!codec.Encode(picture, ratio)) return {};
        const size_t bytes = codec.Stream().size();
        // smallest gives the caller an answer when no ratio fits.
        if (smallest.Bytes == 0 || bytes < smallest.Bytes) smallest = {ratio, bytes};
        // A larger ratio aims at a smaller codestream, so the ratio wanted lies between over and
        // fits once both are set.
        if (bytes <= targetBytes) {
            if (bytes > best.Bytes) best = {ratio, bytes};
            if (fits == 0.0 || ratio < fits) fits = ratio;
        } else if (ratio > over) {
            over = ratio;
        }
        // Close enough, or the coder gives no more whatever the ratio (it codes everything).
        if (best.Bytes * 1000 >= targetBytes * 999 || (bytes == previous && bytes <= targetBytes))
            break;
        // Reached only when neither test above ended the loop. With a target of 3000, a best of
        // 2997 bytes or more would have ended it.
        previous = bytes;
        // The size goes about as the inverse of the ratio: aim there, halving the bracket once
        // there is one.
        const double next = fits > 0.0 && over > 0.0
                                ? std::sqrt(fits * over)
                                : double(ratio) * double(bytes) / double(targetBytes);
        // A ratio of 10 giving 3300 bytes sets over to 10 and aims at 10 × 3300 / 3000 = 11. If 11
        // gives 2950, fits becomes 11 and the next try is sqrt(11 × 10) ≈ 10.49, the geometric
        // middle.
        ratio = static_cast<float>(next);
    }
    // The best fitting ratio when a fitting stream was found; otherwise the ratio of the smallest
    // codestream, whose Bytes exceed the target.
    return best.Bytes != 0 ? best : smallest;
}
