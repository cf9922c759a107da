# Runs stickerhost with --audio-out on the audio sticker's scan and checks the WAV it wrote: 48 kHz
# stereo 16-bit, as long as the scripted frames, and the anthem heard in it (not silence).
#   cmake -DSTICKERHOST=... -DSOURCE=... -DOUT=... -P audio_out_check.cmake
execute_process(
  COMMAND ${STICKERHOST} --audio-out ${OUT} --platform android --logs --development --serve ${SOURCE}/samples
          --recognizer ${SOURCE}/samples/scanner/recognition
          --script ${SOURCE}/tests/e2e/data/audio_out.script
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "stickerhost failed (${status}):\n${output}\n${errors}")
endif()
file(READ ${OUT} header LIMIT 44 HEX)
# RIFF, WAVE, PCM, 2 channels, 48000 Hz, 16 bits.
string(SUBSTRING "${header}" 0 8 riff)
string(SUBSTRING "${header}" 16 8 wave)
string(SUBSTRING "${header}" 40 16 format)
string(SUBSTRING "${header}" 68 4 bits)
if(NOT riff STREQUAL "52494646" OR NOT wave STREQUAL "57415645" OR
   NOT format STREQUAL "0100020080bb0000" OR NOT bits STREQUAL "1000")
  message(FATAL_ERROR "not a 48 kHz stereo PCM WAV: ${header}")
endif()
file(SIZE ${OUT} size)
# The script runs more than 4 s of frames: at least 4 s of samples.
math(EXPR least "44 + 4 * 48000 * 4")
if(size LESS least)
  message(FATAL_ERROR "only ${size} bytes of sound")
endif()
# A second of the clip, from two seconds before the end of the file: silence is all zero bytes.
math(EXPR from "${size} - 2 * 48000 * 4")
file(READ ${OUT} tail OFFSET ${from} LIMIT 192000 HEX)
string(REGEX REPLACE "0" "" loud "${tail}")
string(LENGTH "${loud}" nonzero)
if(nonzero LESS 100000)
  message(FATAL_ERROR "the end of the file is silent (${nonzero} nonzero hex digits)")
endif()
message(STATUS "${size} bytes, ${nonzero} nonzero hex digits in the second looked at")
