/*
 * Decodes encoded streams with two decoders so tests can compare them: liblzma through a python3
 * script, and this project's LzmaSource and Lzma2Source. The python path writes the script and the
 * stream into a fresh scratch folder, runs python3 through std::system, maps its exit status and
 * reads the output file back before removing the folder. The project path reads its source to the
 * end in 16 KiB steps. Both return a Decoded holding the bytes, whether the end was reached, and
 * any error text.
 */
#include "archive/encoder/oracles.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "archive/lzma_decoder.h"

namespace kv::archive::test {

namespace {

namespace fs = std::filesystem;

// Writes the decoded bytes to argv[2]; exit status 0 when the end was reached,
// 3 when the input ran out first, 4 when liblzma rejected the data.
constexpr const char* k_script = R"(import lzma, sys
mode, src, dst, dict_size, lc, lp, pb = sys.argv[1:8]
if mode == 'lzma2':
    f = {'id': lzma.FILTER_LZMA2, 'dict_size': int(dict_size)}
else:
    f = {'id': lzma.FILTER_LZMA1, 'dict_size': int(dict_size), 'lc': int(lc), 'lp': int(lp), 'pb': int(pb)}
d = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[f])
try:
    out = d.decompress(open(src, 'rb').read())
except lzma.LZMAError as e:
    open(dst, 'wb').write(str(e).encode())
    sys.exit(4)
open(dst, 'wb').write(out)
sys.exit(0 if d.eof else 3)
)";

fs::path scratch_dir()
{
    // The counter keeps two folders made in one process apart even when std::rand repeats.
    static std::atomic<int> counter{0};
    fs::path dir = fs::temp_directory_path() /
                   ("kv-encoder-test-" + std::to_string(std::rand()) + "-" + std::to_string(counter++));
    fs::create_directories(dir);
    return dir;
}

void write_file(const fs::path& path, const std::string& text)
{
    // The temporary stream writes and closes at the end of the statement, before the script is
    // run.
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<uint8_t> read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file the script never wrote fails to open and reads back as an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int exit_status(int system_result)
{
#ifdef _WIN32
    // On Windows the value std::system returns is taken as the exit code itself.
    return system_result;
#else
    // On POSIX std::system returns a wait status; a python3 killed by a signal maps to -1 and is
    // then reported as a failed run.
    return WIFEXITED(system_result) ? WEXITSTATUS(system_result) : -1;
#endif
}

std::optional<Decoded> run_python(const char* mode, const std::vector<uint8_t>& stream, const LzmaParams& params)
{
    if (!python_available())
        return std::nullopt;
    fs::path dir = scratch_dir();
    write_file(dir / "decode.py", k_script);
    std::ofstream(dir / "in.bin", std::ios::binary).write(reinterpret_cast<const char*>(stream.data()), stream.size());
    // Paths are wrapped in double quotes so spaces in the temp folder survive; for lzma2 the
    // script ignores lc, lp and pb, which keep LzmaParams' defaults.
    std::string command = "python3 \"" + (dir / "decode.py").string() + "\" " + mode + " \"" +
                          (dir / "in.bin").string() + "\" \"" + (dir / "out.bin").string() + "\" " +
                          std::to_string(params.dictionary_size) + " " + std::to_string(params.lc) + " " +
                          std::to_string(params.lp) + " " + std::to_string(params.pb);
    int status = exit_status(std::system(command.c_str()));
    std::vector<uint8_t> out = read_file(dir / "out.bin");
    fs::remove_all(dir);
    // Exit 4 means liblzma rejected the data, and the output file then holds its message instead
    // of decoded bytes.
    if (status == 4)
        return Decoded{{}, false, "liblzma: " + std::string(out.begin(), out.end())};
    // Any status other than 0, 3 or 4 means the script itself did not run as intended.
    if (status != 0 && status != 3)
        return Decoded{{}, false, "python3 exited with " + std::to_string(status)};
    // Status 3 keeps the bytes decoded so far but marks that no end was reached.
    return Decoded{std::move(out), status == 0, {}};
}

Decoded read_all(ByteSource& source)
{
    // reached_end starts true because these decoders stop at the known unpacked size; an exception
    // thrown mid-read keeps the bytes read before it and records the message.
    Decoded result{{}, true, {}};
    try {
        uint8_t buffer[1 << 14];
        // The loop stops when read returns 0.
        while (size_t n = source.read(buffer))
            result.data.insert(result.data.end(), buffer, buffer + n);
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    return result;
}

}  // namespace

bool python_available()
{
#ifdef _WIN32
    // Under Windows the python path is never used, so both python decode functions return
    // std::nullopt.
    return false;
#else
    // The probe runs once per process, on first call, and needs both python3 and its lzma module.
    static const bool available = std::system("python3 -c 'import lzma' >/dev/null 2>&1") == 0;
    return available;
#endif
}

std::optional<Decoded> python_decode_lzma2(const std::vector<uint8_t>& stream, uint32_t dictionary_size)
{
    return run_python("lzma2", stream, {dictionary_size});
}

std::optional<Decoded> python_decode_lzma(const std::vector<uint8_t>& stream, const LzmaParams& params)
{
    return run_python("lzma1", stream, params);
}

Decoded project_decode_lzma2(const std::vector<uint8_t>& stream, uint8_t property, uint64_t unpacked_size)
{
    try {
        // The single property byte goes in as a one-byte span; an exception from the constructor,
        // such as for bad properties, is returned as an error like one thrown while reading.
        Lzma2Source source(std::make_unique<SpanSource>(stream), std::span<const uint8_t>(&property, 1), unpacked_size, 1u << 27);
        return read_all(source);
    } catch (const std::exception& e) {
        return Decoded{{}, false, e.what()};
    }
}

Decoded project_decode_lzma(const std::vector<uint8_t>& stream, const uint8_t properties[5], uint64_t unpacked_size)
{
    try {
        LzmaSource source(std::make_unique<SpanSource>(stream), std::span<const uint8_t>(properties, 5), unpacked_size, 1u << 27);
        return read_all(source);
    } catch (const std::exception& e) {
        return Decoded{{}, false, e.what()};
    }
}

}  // namespace kv::archive::test
