/*
 * Generates console text that looks like a board's kernel boot log. It cycles through a fixed list
 * of kernel messages, each prefixed by a timestamp, until exactly the requested number of bytes is
 * reached.
 */
#include "bootlog.h"
#include <QVector>

namespace tnBench {

namespace {
const QVector<const char*> cKernelLines = {
    "Booting Linux on physical CPU 0x0000000000 [0x410fd034]",
    "Linux version 5.10.72-lts (oe-user@oe-host) (aarch64-poky-linux-gcc (GCC) 11.2.0) #1 SMP PREEMPT",
    "Machine model: USB 3 Interface Board rev B",
    "Memory: 1885432K/2097152K available (14336K kernel code, 1242K rwdata, 5144K rodata)",
    "usb 1-1: new high-speed USB device number 2 using xhci-hcd",
    "usb 2-1: new SuperSpeed Gen 1 USB device number 2 using xhci-hcd",
    "mmcblk0: mmc0:0001 DG4008 7.28 GiB, partitions p1 p2",
    "EXT4-fs (mmcblk0p2): mounted filesystem with ordered data mode. Opts: (null)",
    "systemd[1]: Started Journal Service.",
    "imx-sdma 30bd0000.dma-controller: loaded firmware 4.5",
    "fec 30be0000.ethernet eth0: Link is Up - 1Gbps/Full - flow control rx/tx",
    "random: crng init done",
};
} // namespace

QByteArray bootLogText(int size)
{
    QByteArray text;
    text.reserve(size);
    for (int i = 0; text.size() < size; ++i) {
        const double stamp = i * 0.000731;
        QByteArray line = "[" + QByteArray::number(stamp, 'f', 6).rightJustified(12, ' ') + "] "
                          + cKernelLines.at(i % cKernelLines.size()) + "\n";
        const int room = size - text.size();
        // With 5 bytes left the final line becomes "....\n", and with 1 left just "\n".
        if (line.size() > room) {
            // The last line is cut to fit but still ends the text with a line feed.
            line = QByteArray(room - 1, '.') + "\n";
        }
        text += line;
    }
    return text;
}

} // namespace tnBench
