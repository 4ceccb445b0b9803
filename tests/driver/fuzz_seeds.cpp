// kest-fuzz-seeds DIR
//
// Writes the seed inputs of the file-reader fuzz targets, one folder per
// format: DIR/midi, DIR/wav, DIR/gltf, DIR/kmsh, DIR/knn1 and DIR/kdl1. Every
// seed is a file the reader accepts, made by the same fixture builders as the
// unit tests; the program checks that each one loads and fails otherwise, so
// the seeds keep up with the formats.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "../unit/audio/audio_fixtures.hpp"
#include "../unit/audio/midi_fixtures.hpp"
#include "../unit/gfx/gltf_test_files.hpp"
#include "ai/dialog_model.hpp"
#include "ai/neural_net.hpp"
#include "audio/midi_song.hpp"
#include "audio/wav_reader.hpp"
#include "gfx/gltf_model.hpp"
#include "gfx/mesh_files.hpp"

namespace {

namespace fs = std::filesystem;
using kest::audio::fixtures::MidiTrackBytes;

int failures = 0;

// Takes the reader's verdict already computed by the caller, so each add lambda parses the bytes
// before this runs; a rejected seed is reported and counted but still written, so the folder stays
// complete even when the run fails.
void write_seed(const fs::path& dir, const std::string& name, const std::string& bytes,
                bool loads) {
  if (!loads) {
    std::fprintf(stderr, "seed %s/%s is not accepted by its reader\n", dir.filename().c_str(),
                 name.c_str());
    ++failures;
  }
  // The stream is opened for output in binary mode, so an existing seed of the same name is
  // truncated and the bytes go out unchanged; a file that cannot be opened is neither reported nor
  // counted.
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

// WAV images are built as byte vectors; this copies them into the string form that write_seed
// takes.
std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

void midi_seeds(const fs::path& dir) {
  using namespace kest::audio::fixtures;
  auto add = [&](const std::string& name, const std::string& bytes) {
    write_seed(dir, name, bytes, static_cast<bool>(kest::audio::parse_midi_song(bytes)));
  };
  MidiTrackBytes tempo, notes;
  tempo.tempo(0, 500000).tempo(960, 250000).end();
  notes.on(480, 0, 60).off(480, 0, 60).on(0, 1, 64, 90).delta(10).raw({0x40, 0}).end(10);
  const std::string song = midi_file(1, 480, {tempo, notes});
  add("two_tracks.mid", song);
  // Drops the last four bytes of the song, and the seed must still load, so the reader has to
  // accept a short final track.
  add("cut_short.mid", song.substr(0, song.size() - 4));
  add("song.rmi", rmid_file(song));
  MidiTrackBytes smpte;
  smpte.on(0, 0, 60).off(1000, 0, 60).end();
  // A set top bit in the division selects SMPTE timing, as the MIDI standard defines it: 0xE7 is
  // -25 frames per second as a signed byte, and 0x28 is 40 ticks per frame.
  add("smpte.mid", midi_file(0, 0xE728, {smpte}));
  // Running status, a program change, a system-exclusive event and a text
  // meta event between the notes.
  MidiTrackBytes mixed;
  // {52, 70} has no status byte, so by running status it repeats the channel 2 note-on as a second
  // note, which the off of 52 below ends.
  mixed.delta(0).raw({0xC0, 5}).on(0, 2, 50).delta(10).raw({52, 70});
  // A system-exclusive event with length 3 and data ending in 0xF7, then a text meta event (type
  // 0x01) with the two bytes "hi".
  mixed.delta(5).raw({0xF0, 3, 1, 2, 0xF7}).delta(0).raw({0xFF, 0x01, 2, 'h', 'i'});
  mixed.off(20, 2, 50).off(0, 2, 52).end();
  add("mixed.mid", midi_file(0, 96, {mixed}));
}

void wav_seeds(const fs::path& dir) {
  using namespace kest::audio::fixtures;
  auto add = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    write_seed(dir, name, text_of(bytes), static_cast<bool>(kest::audio::parse_wav(bytes)));
  };
  // Format 1 is integer PCM; the five samples include both 16-bit extremes.
  add("mono16.wav", wav_image(1, 1, 22050, 16, s16_bytes({0, 1000, -32768, 32767, 5})));
  // Six 8-bit bytes over two channels make three frames.
  add("stereo8.wav", wav_image(1, 2, 8000, 8, {0, 255, 128, 127, 10, 20}));
  std::vector<std::uint8_t> floats;
  // Copies each float's bit pattern so put32 writes it as a 32-bit word; 1.5 lies outside the
  // usual -1 to 1 range.
  for (float f : {0.25f, -0.5f, 1.5f, 0.0f}) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(floats, u);
  }
  add("float32.wav", wav_image(3, 2, 48000, 32, floats));
  // 36 bytes make 2 frames: 6 channels times 3 bytes per sample times 2 frames.
  add("six24.wav", wav_image(1, 6, 44100, 24, std::vector<std::uint8_t>(36, 0x41)));
  // The extensible header (PCM subtype, 16 bits) with a list chunk first.
  std::vector<std::uint8_t> ext;
  put_tag(ext, "RIFF");
  // The RIFF size is left at 0, and the seed is still expected to load.
  put32(ext, 0);
  put_tag(ext, "WAVE");
  put_tag(ext, "LIST");
  put32(ext, 4);
  put_tag(ext, "INFO");
  put_tag(ext, "fmt ");
  // 40 = 16 basic format bytes + 2 for the extension size + 22 extension bytes: valid bits,
  // channel mask and a 16-byte subformat GUID.
  put32(ext, 40);
  for (std::uint32_t v : {0xFFFEu, 2u}) put16(ext, v);
  put32(ext, 16000);
  // 64000 bytes per second = 16000 frames times 2 channels times 2 bytes, and the block alignment
  // of 4 below is one such frame.
  put32(ext, 64000);
  for (std::uint32_t v : {4u, 16u, 22u, 16u}) put16(ext, v);
  put32(ext, 3);
  const std::uint8_t guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  ext.insert(ext.end(), guid, guid + 16);
  put_tag(ext, "data");
  // 8 bytes hold four 16-bit samples, which is two stereo frames.
  put32(ext, 8);
  for (std::uint32_t v : {1u, 2u, 0xFFFFu, 0x8000u}) put16(ext, v);
  add("extensible.wav", ext);
}

void gltf_seeds(const fs::path& dir) {
  using kest::testing::MeshFile;
  using kest::testing::replaced;
  auto add = [&](const std::string& name, const std::string& bytes) {
    auto model = kest::gfx::parse_gltf_model(bytes, "/nonexistent/kest-fuzz-model");
    // The seed loads only if the result holds a GltfModel rather than the error alternative.
    write_seed(dir, name, bytes, std::holds_alternative<kest::gfx::GltfModel>(model));
  };
  add("triangle.gltf", kest::testing::one_triangle().json());
  MeshFile box = kest::testing::box(0, 0, 0, 1, 2, 3, "Hair_top");
  add("box.gltf", box.json());
  // Nodes with transforms and children, a material, a skin and an animation.
  MeshFile tri = kest::testing::one_triangle();
  std::string scene = tri.json();
  scene = replaced(scene, R"("nodes": [{"mesh": 0, "name": "root"}])",
                   R"("nodes": [{"name": "hips", "translation": [10, 0, 0], "children": [1]},
                    {"name": "Body", "mesh": 0, "scale": [2, 2, 2],
                     "rotation": [0, 0.7071, 0, 0.7071]}],
                    "materials": [{"name": "Tops_CLOTH"}],
                    "skins": [{"joints": [1, 0]}],
                    "animations": [{"name": "wave", "channels": [],
                       "samplers": [{"input": 2, "output": 2}]}])");
  scene = replaced(scene, R"("indices": 1})", R"("indices": 1, "material": 0})");
  // 5126 is the glTF code for FLOAT; this adds, as the last accessor, a nine-value scalar accessor
  // on buffer view 0 for the animation sampler to read.
  scene = replaced(scene, R"("type": "SCALAR"}])", R"("type": "SCALAR"},
    {"bufferView": 0, "componentType": 5126, "count": 9, "type": "SCALAR"}])");
  add("scene.gltf", scene);
  // The box as a GLB: its buffer in the BIN chunk instead of a data URI.
  const std::vector<unsigned char> bin = box.buffer();
  std::string json = box.json();
  const std::size_t uri = json.find(R"(, "uri": ")");
  // Erases from the comma through the closing quote of the URI value; uri + 10 skips the ten
  // characters of `, "uri": "`.
  json.erase(uri, json.find('"', uri + 10) + 1 - uri);
  while (json.size() % 4 != 0) json += ' ';
  auto u32 = [](std::size_t v) {
    const auto w = static_cast<std::uint32_t>(v);
    return std::string(reinterpret_cast<const char*>(&w), 4);
  };
  // The total length is the 12-byte header, plus an 8-byte header and the contents for each chunk;
  // "BIN\0" is built with an explicit length because otherwise the string would stop at the NUL
  // and have 3 bytes.
  const std::string glb = "glTF" + u32(2) + u32(12 + 8 + json.size() + 8 + bin.size()) +
                          u32(json.size()) + "JSON" + json + u32(bin.size()) +
                          std::string("BIN\0", 4) + std::string(bin.begin(), bin.end());
  add("box.glb", glb);
}

void kmsh_seeds(const fs::path& dir) {
  auto add = [&](const std::string& name, const std::string& bytes) {
    auto mesh = kest::gfx::parse_mesh_file(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    write_seed(dir, name, bytes, std::holds_alternative<kest::gfx::LoadedMesh>(mesh));
  };
  auto f32 = [](float f) { return std::string(reinterpret_cast<const char*>(&f), 4); };
  // Magic, four zero bytes, a float and then a 32-bit count, 16 bytes in all; each record below
  // adds 9 floats and 3 bytes, 39 bytes, so two.kmsh is 16 + 2 × 39 = 94 bytes.
  std::string mesh = "KMSH" + std::string(4, '\0') + f32(1.8f);
  const std::uint32_t count = 2;
  mesh += std::string(reinterpret_cast<const char*>(&count), 4);
  for (int t = 0; t < 2; ++t) {
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 1.0f, -0.5f}) mesh += f32(v + t);
    mesh += std::string{static_cast<char>(200), static_cast<char>(100 + t), 50};
  }
  add("two.kmsh", mesh);
  // Twelve zero bytes after the magic, so the count field is 0 and no records follow.
  add("empty.kmsh", "KMSH" + std::string(12, '\0'));
}

void knn1_seeds(const fs::path& dir) {
  auto add = [&](const std::string& name, const std::string& bytes) {
    write_seed(dir, name, bytes, kest::ai::parse_neural_net(bytes).has_value());
  };
  kest::ai::NeuralNet net = *kest::ai::make_neural_net(3, 7);
  kest::ai::add_dense_layer_to(net, 5, kest::ai::Activation::Relu);
  kest::ai::add_dense_layer_to(net, 4, kest::ai::Activation::Tanh);
  kest::ai::add_dense_layer_to(net, 2, kest::ai::Activation::Sigmoid);
  add("three_layers.knn", kest::ai::serialize_neural_net(net));
  // A net with no add_dense_layer_to calls, so the reader also sees a file that has no layers.
  add("no_layers.knn", kest::ai::serialize_neural_net(*kest::ai::make_neural_net(4, 1)));
}

void kdl1_seeds(const fs::path& dir) {
  auto add = [&](const std::string& name, const std::string& bytes) {
    write_seed(dir, name, bytes, kest::ai::parse_dialog_model(bytes).has_value());
  };
  kest::ai::DialogModel model = *kest::ai::make_dialog_model(2, 4, 6, 3);
  // Serialized before any learning, because the calls below change the model in place.
  add("untrained.kdl", kest::ai::serialize_dialog_model(model));
  kest::ai::learn_dialog_text(model, "hello there, how are you?");
  kest::ai::learn_dialog_text(model, "fine, thanks! and you?");
  kest::ai::train_dialog(model, 2, 0.1f);
  add("trained.kdl", kest::ai::serialize_dialog_model(model));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kest-fuzz-seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  // Each entry pairs a folder name under DIR with the function that fills it; the folders are
  // handled in table order.
  const struct {
    const char* name;
    void (*write)(const fs::path&);
  } formats[] = {{"midi", midi_seeds}, {"wav", wav_seeds},   {"gltf", gltf_seeds},
                 {"kmsh", kmsh_seeds}, {"knn1", knn1_seeds}, {"kdl1", kdl1_seeds}};
  for (const auto& format : formats) {
    std::error_code ec;
    fs::create_directories(root / format.name, ec);
    if (ec) {
      std::fprintf(stderr, "cannot create %s: %s\n", (root / format.name).c_str(),
                   ec.message().c_str());
      // Stops at the first folder that cannot be created, so the formats after it are not written.
      return 1;
    }
    format.write(root / format.name);
  }
  // Exit 1 if any seed was rejected by its reader, even though every file was written.
  return failures == 0 ? 0 : 1;
}
