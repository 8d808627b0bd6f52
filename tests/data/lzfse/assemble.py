#!/usr/bin/env python3
# Assembles the LZFSE test streams of this folder byte by byte from the stream format, each beside the
# bytes it must decode to (NAME.lzfse, NAME.out). Nothing here runs an encoder: every operation,
# state, bit and frequency code below is chosen by hand and commented.
import pathlib
import struct

here = pathlib.Path(__file__).parent
END = b"bvx$"


def u32(v):
    return struct.pack("<I", v)


def write(name, stream, expected):
    (here / f"{name}.lzfse").write_bytes(stream)
    (here / f"{name}.out").write_bytes(expected)


# 1. One uncompressed block.
write("raw", b"bvx-" + u32(5) + b"hello" + END, b"hello")

# 2. LZVN: "abc", then 3 bytes from 3 back (small distance, 3 literals ride in it), then 6 more from
# the same distance, then the end operation and its seven zeros.
ops = bytes([0xC0, 0x03]) + b"abc" + bytes([0xF6]) + bytes([0x06]) + bytes(7)
write("lzvn-short", b"bvxn" + u32(12) + u32(len(ops)) + ops + END, b"abc" * 4)

# 3. LZVN: every kind of operation.
out = bytearray()
ops = bytearray()
# long literals: 0xE0 then count - 16
lit = b"ABCDEFGHIJKLMNOPQ"
ops += bytes([0xE0, len(lit) - 16]) + lit
out += lit
# medium distance 101LLMMM DDDDDDMM DDDDDDDD: L=1, M=20 (stored 17 = 0b10001), D=18
m, d = 20 - 3, 18
ops += bytes([0xA0 | 1 << 3 | m >> 2, (d & 0x3F) << 2 | (m & 3), d >> 6]) + b"x"
out += b"x"
for _ in range(20):
    out.append(out[-d])
# previous distance LLMMM110: L=1, M=3
ops += bytes([1 << 6 | 0 << 3 | 6]) + b"y"
out += b"y"
for _ in range(3):
    out.append(out[-d])
# long match from the previous distance: 0xF0 then M - 16 (M = 266)
ops += bytes([0xF0, 266 - 16])
for _ in range(266):
    out.append(out[-d])
# large distance LLMMM111 DDDDDDDD DDDDDDDD: L=0, M=10, D=300
d = 300
ops += bytes([0 << 6 | 7 << 3 | 7, d & 0xFF, d >> 8])
for _ in range(10):
    out.append(out[-d])
# short match from the previous distance 1111MMMM: M=5
ops += bytes([0xF5])
for _ in range(5):
    out.append(out[-d])
# the two operations that do nothing
ops += bytes([0x0E, 0x16])
# small distance LLMMMDDD DDDDDDDD: L=2, M=4, D=0x105
d = 0x105
ops += bytes([2 << 6 | 1 << 3 | d >> 8, d & 0xFF]) + b"zw"
out += b"zw"
for _ in range(4):
    out.append(out[-d])
# short literals 1110LLLL: 3
ops += bytes([0xE3]) + b"end"
out += b"end"
ops += bytes([0x06]) + bytes(7)
write("lzvn-every", b"bvxn" + u32(len(out)) + u32(len(ops)) + bytes(ops) + END, bytes(out))

# 4 and 5. An LZFSE block, "abba" as four literals, then two matches: 8 bytes from 4 back, and 3 more
# from the same distance: "abbaabbaabbaabb".
# Tables (each symbol's states lie together in symbol order; a frequency of half the states reads 1
# bit to the next state):
#   literals (1024 states): 'a' 512 (states 0-511), 'b' 512 (512-1023)
#   L (64): symbol 0 32 (0-31), symbol 4 32 (32-63)      values 0 and 4, no extra bits
#   M (64): symbol 3 32 (0-31), symbol 8 32 (32-63)      values 3 and 8, no extra bits
#   D (256): symbol 0 128 (0-127), symbol 4 128 (128-255) symbol 4 is 4 plus 1 extra bit
l_freq = [0] * 20
l_freq[0] = l_freq[4] = 32
m_freq = [0] * 20
m_freq[3] = m_freq[8] = 32
d_freq = [0] * 64
d_freq[0] = d_freq[4] = 128
lit_freq = [0] * 256
lit_freq[ord("a")] = lit_freq[ord("b")] = 512
# Literal states 5, 600, 1023, 0 give a, b, b, a; each read takes one bit, whatever its value.
literal_states = [5, 600, 1023, 0]
# The literal stream starts 3 bits short of 8 bytes (start bits -3): 61 bits, read from the top; the
# four 1-bit reads take bits 60, 59, 58, 57 (1, 0, 1, 1). The low byte is never read.
literal_bits = -3
literal_payload = struct.pack("<Q", 1 << 60 | 1 << 58 | 1 << 57 | 0x5A)
# The match stream starts with its last 7 bytes (start bits 0), read from bit 55 down:
#   L from state 40 (symbol 4, value 4): 1 bit (1) to state 17
#   M from state 33 (symbol 8, value 8): 1 bit (0) to state 2
#   D from state 130 (symbol 4): 2 bits, the state's (1) then the value's (0): D = 4, state 5
#   the reader tops itself up with the byte before those 7 (0xC3, never reached)
#   L from state 17 (symbol 0): 1 bit (1); M from state 2 (symbol 3): 1 bit (1); D from state 5
#   (symbol 0, value 0: the same distance again): 1 bit (0)
l_state, m_state, d_state = 40, 33, 130
lmd_bits = 0
read_order = [1, 0, 1, 0, 1, 1, 0]
x = 0
for i, bit in enumerate(read_order):
    x |= bit << (55 - i)
lmd_payload = bytes([0xC3]) + x.to_bytes(7, "little")
n_literals, n_matches, raw = 4, 2, b"abbaabbaabbaabb"


def packed_freq_bits(values):
    # 0 is "00" (2 bits); 24 to 1047 are 0b1111 then value - 24 in 10 bits (14 bits), low bits first.
    accum, nbits = 0, 0
    for v in values:
        if v == 0:
            code, length = 0, 2
        else:
            assert 24 <= v <= 1047
            code, length = 0xF | (v - 24) << 4, 14
        accum |= code << nbits
        nbits += length
    assert nbits % 8 == 0
    return accum.to_bytes(nbits // 8, "little")


freq_bytes = packed_freq_bits(l_freq + m_freq + d_freq + lit_freq)
header_size = 32 + len(freq_bytes)
v0 = n_literals | len(literal_payload) << 20 | n_matches << 40 | (literal_bits + 7) << 60
v1 = (literal_states[0] | literal_states[1] << 10 | literal_states[2] << 20 | literal_states[3] << 30
      | len(lmd_payload) << 40 | (lmd_bits + 7) << 60)
v2 = header_size | l_state << 32 | m_state << 42 | d_state << 52
packed = b"bvx2" + u32(len(raw)) + struct.pack("<QQQ", v0, v1, v2) + freq_bytes
write("lzfse-packed", packed + literal_payload + lmd_payload + END, raw)

# The same block with its header written out: seven 32-bit counts (raw bytes, payload bytes,
# literals, matches, literal payload, match payload), the literal start bits and four 16-bit states,
# the match start bits and three states, then the four tables as 16-bit numbers, padded to 772 bytes.
tables = (b"bvx1" + u32(len(raw)) + u32(len(literal_payload) + len(lmd_payload)) + u32(n_literals) + u32(n_matches)
          + u32(len(literal_payload)) + u32(len(lmd_payload)) + struct.pack("<i", literal_bits)
          + struct.pack("<4H", *literal_states) + struct.pack("<i", lmd_bits)
          + struct.pack("<3H", l_state, m_state, d_state)
          + struct.pack("<20H", *l_freq) + struct.pack("<20H", *m_freq) + struct.pack("<64H", *d_freq)
          + struct.pack("<256H", *lit_freq))
tables += bytes(772 - len(tables))
write("lzfse-tables", tables + literal_payload + lmd_payload + END, raw)

# 6. Blocks after one another: an uncompressed block, then an LZVN block whose only match reaches back
# into the first block's bytes (5 bytes from 7 back: "hello" again), then the LZFSE block above.
ops = bytes([0xE2]) + b"!?" + bytes([0 << 6 | 2 << 3 | 0, 7]) + bytes([0x06]) + bytes(7)
first = b"hello"
second = b"!?" + (first + b"!?")[0:5]
write("blocks", b"bvx-" + u32(5) + first + b"bvxn" + u32(len(second)) + u32(len(ops)) + ops
      + packed + literal_payload + lmd_payload + END, first + second + raw)
