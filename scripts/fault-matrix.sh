# SPDX-License-Identifier: Apache-2.0
# The simulated products, the commands and the fault kinds that the sweeps over every fault run
# through; sourced by fault-sweep.sh and compare-builds.sh.
scenarios="mask0210 mask0110 protect application-old application-current application-new
application-antique application-nomatch ota"
commands="MASK_QUERY SELECT_AES_KEY EXECUTE READ_FW_INFO READ_EF32_0_INFO SEND_IMAGE_HEAD
READ_IMAGE_INFO ERASE_EF64_MAIN ERASE_EF64_INFO CHECKSUM_EF64_MAIN CHECKSUM_EF64_INFO JUMP_EF64
PROGRAM_EF32_0_MAIN CHECKSUM_EF32_0_MAIN PROGRAM_EF32_INFO CHECKSUM_EF32_INFO JUMP_EF32
PROGRAM_EF64_MAIN PROGRAM_EF64_INFO"
kinds="transport check-condition timeout unplug short corrupt"
