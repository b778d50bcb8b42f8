/*
 * Builds serial-line samples for restart detection tests, all from one set of constant lines so
 * that each boot sign reads the same in every sample. A boot transcript is assembled from boot
 * loader, kernel and init lines; the look-alikes quote such lines (kernel logs in several stamp
 * styles, boot loader dumps, init start lines, a quoted login prompt, an oops) with no restart
 * behind them; each restart is paired with the lines expected to be quoted for it. namedAt gives
 * the offset in a restart's text at which its last quoted line is complete. cut splits any text
 * into the pieces a serial port might deliver.
 */
#include "restartsamples.h"

namespace tnRestartSamples {

namespace {
// The default line end; the line-feed-only samples pass "\n" instead.
const QByteArray cCrLf = "\r\n";

// Each line followed by the line end.
QByteArray lines(const QList<QByteArray>& text, const QByteArray& end = cCrLf)
{
    // Every line gets the end, the last one included, so two results can be joined without merging
    // lines; an empty entry becomes a blank line and an empty list gives an empty array.
    QByteArray joined;
    for (const QByteArray& line : text)
        joined += line + end;
    return joined;
}

// ---- the board's own boot ----
const QByteArray cReset = "[  183.402117] reboot: Restarting system";
const QByteArray cSpl = "U-Boot SPL 2019.04 (Mar 02 2023 - 10:12:44 +0000)";
const QByteArray cLoaderProper = "U-Boot 2019.04-00012-g3c9a1d2 (Mar 02 2023 - 10:12:44 +0000)";
const QByteArray cHandOver = "Starting kernel ...";
const QByteArray cKernelStarts = "[    0.000000] Booting Linux on physical CPU 0x0";
const QByteArray cKernelVersion = "[    0.000000] Linux version 4.19.0 (oe-user@oe-host) (gcc version 8.2.0 (GCC)) "
                                  "#1 SMP PREEMPT Thu Mar 2 10:12:44 UTC 2023";
const QByteArray cInit = "INIT: version 2.88 booting";
// A prompt waits on its own line, so it keeps its trailing blank and gets no line end; restarts()
// trims it for the expected quote so that it still matches inside the text.
const QByteArray cLogin = "usb3board login: ";

// It starts with the first stage and then the loader proper; mid(2) drops the first stage and its
// "Trying to boot" line, so the loader proper leads.
const QList<QByteArray> cLoaderLog = {cSpl,
                                      "Trying to boot from MMC1",
                                      "",
                                      "",
                                      cLoaderProper,
                                      "",
                                      "CPU:   Freescale i.MX6ULL rev1.1 792 MHz (running at 396 MHz)",
                                      "DRAM:  512 MiB",
                                      "MMC:   FSL_SDHC: 0, FSL_SDHC: 1",
                                      "Loading Environment from MMC... OK",
                                      "In:    serial",
                                      "Out:   serial",
                                      "Err:   serial",
                                      "Hit any key to stop autoboot:  0 ",
                                      "switch to partitions #0, OK",
                                      "mmc1(part 0) is current device",
                                      "6518304 bytes read in 301 ms (20.7 MiB/s)",
                                      "## Flattened Device Tree blob at 83000000",
                                      "   Loading Device Tree to 9ef57000, end 9ef5ffff ... OK",
                                      "",
                                      cHandOver,
                                      ""};
// The first line is cKernelStarts; quietKernel removes it so the version line becomes the kernel's
// first word.
const QList<QByteArray> cKernelLog = {
    cKernelStarts,
    cKernelVersion,
    "[    0.000000] CPU: ARMv7 Processor [410fc075] revision 5 (ARMv7), cr=10c5387d",
    "[    0.000000] OF: fdt: Machine model: USB3 interface board rev B",
    // Longer than any sign: a boot has such lines too.
    "[    0.000000] Kernel command line: console=ttyS0,115200 root=/dev/mmcblk1p2 rootwait rw quiet=0 "
    "loglevel=7 cma=96M fbcon=map:0 video=mxsfb:off consoleblank=0 usbcore.autosuspend=-1 panic=5",
    "[    0.014592] Calibrating delay loop... 1196.03 BogoMIPS (lpj=5980160)",
    "[    1.204311] usb 1-1: new high-speed USB device number 2 using ci_hdrc",
    "[    2.318842] EXT4-fs (mmcblk1p2): mounted filesystem with ordered data mode. Opts: (null)",
    "[    2.402003] Run /sbin/init as init process"};
// Only its first two lines are kept in the case that gets stuck after init.
const QList<QByteArray> cInitLog = {cInit,
                                    "Starting udev",
                                    "[    3.911310] udevd[131]: starting version 3.2.7",
                                    "Configuring network interfaces... done.",
                                    "Starting syslogd/klogd: done",
                                    "",
                                    "Poky (Yocto Project Reference Distro) 2.6 usb3board /dev/ttyS0",
                                    ""};

// A whole boot up to init's banner but without the login prompt; callers append cLogin where a
// login is offered.
QByteArray bootLog(const QByteArray& end = cCrLf)
{
    return lines(cLoaderLog, end) + lines(cKernelLog, end) + lines(cInitLog, end);
}

// The stamped kernel log of a running board, as dmesg prints it.
const QList<QByteArray> cDmesg = {
    cKernelStarts,
    cKernelVersion,
    "[    0.000000] CPU: ARMv7 Processor [410fc075] revision 5 (ARMv7), cr=10c5387d",
    "[    0.000000] Memory: 497212K/524288K available (7168K kernel code, 389K rwdata, 2004K rodata)",
    "[    2.318842] EXT4-fs (mmcblk1p2): mounted filesystem with ordered data mode. Opts: (null)",
    "[    2.402003] Run /sbin/init as init process",
    "[    4.771920] random: crng init done",
    "[  118.320440] usb 1-1: USB disconnect, device number 2",
    "[  119.004512] usb 1-1: new high-speed USB device number 3 using ci_hdrc"};

// The dmesg lines with each stamp replaced.
QList<QByteArray> restamped(const QList<QByteArray>& log, const QByteArray& (*stamp)(int))
{
    QList<QByteArray> out;
    for (int i = 0; i < log.size(); ++i) {
        const QByteArray& line = log.at(i);
        // Keeps what follows the first "] " and puts stamp(i) in front; with noStamp, "[
        // 4.771920] random: crng init done" becomes "random: crng init done".
        out << stamp(i) + line.mid(line.indexOf("] ") + 2);
    }
    return out;
}
// The static empty array lets the returned reference outlive the call, as every stamp function
// needs.
const QByteArray& noStamp(int)
{
    static const QByteArray none;
    return none;
}
const QByteArray& humanStamp(int i)
{
    static const QByteArray early = "[Thu Mar  2 10:12:44 2023] ";
    static const QByteArray later = "[Thu Mar  2 10:14:42 2023] ";
    // cDmesg has nine lines; only indices 7 and 8, the two USB lines stamped past 118 seconds, get
    // the later time.
    return i < 7 ? early : later;
}
const QByteArray& levelStamp(int i)
{
    static const QByteArray info = "<6>[    0.000000] ";
    static const QByteArray notice = "<5>[    0.000000] ";
    // Only the version line at index 1 gets level 5; every line shares the zero time.
    return i == 1 ? notice : info;
}
const QByteArray& journalStamp(int i)
{
    static const QByteArray early = "Mar 02 10:12:44 usb3board kernel: ";
    static const QByteArray later = "Mar 02 10:14:42 usb3board kernel: ";
    // The same split as humanStamp: the two USB lines take the later time.
    return i < 7 ? early : later;
}
const QByteArray& monotonicStamp(int)
{
    // Every line gets the same stamp, host and "kernel:" included.
    static const QByteArray stamp = "[    0.000000] usb3board kernel: ";
    return stamp;
}

// Bytes a UART gives as it comes up: no text, and no line end.
const QByteArray cNoise = "\xf8\xff\x80\x1c\xe0\x7f\xfe\xbf";
} // namespace

const QString cTag = QStringLiteral("TESTFIXTURE");
// Boot, login as root, the shell commands that start the script and one tagged script line, ending
// on a line end.
const QByteArray cUpAndInScript = bootLog() + cLogin + "root\r\nLast login: Thu Mar  2 10:14:01 2023 on ttyS0\r\n"
    + "root@usb3board:~# cd /home/root/io_test_fixture\r\n"
    + "root@usb3board:/home/root/io_test_fixture# ./run_usb3_test.sh\r\n"
    + "Test script version: 12\r\nTESTFIXTURE:Supply rails within limits\r\n";
// The script's finishing line, then a shell prompt left without a line end.
const QByteArray cScriptEnds = "TESTFIXTURE:FINISH:SUCCESS\r\nroot@usb3board:/home/root/io_test_fixture# ";

// Each entry pairs a name with text that shows boot signs (kernel start and version lines, loader
// lines, init lines or login text) while no board restarts; the full boot without a login prompt
// is among them.
QVector<tcLookAlike> lookAlikes()
{
    return {
        {"dmesg, time stamped", lines(cDmesg)},
        {"dmesg, line feeds only", lines(cDmesg, "\n")},
        {"dmesg without time stamps", lines(restamped(cDmesg, noStamp))},
        {"dmesg -T", lines(restamped(cDmesg, humanStamp))},
        {"dmesg -r, with log levels", lines(restamped(cDmesg, levelStamp))},
        {"journalctl -k",
         "-- Journal begins at Thu 2023-03-02 10:12:44 UTC, ends at Thu 2023-03-02 10:14:42 UTC. --\r\n"
             + lines(restamped(cDmesg, journalStamp))},
        {"journalctl -k of the boot before, to its restart",
         lines({"Mar 02 10:11:58 usb3board kernel: usb 1-1: USB disconnect, device number 2",
                "Mar 02 10:11:59 usb3board kernel: reboot: Restarting system",
                "-- Boot 5c1d8e2a07b44f2e9f3a1b6c2d4e8f10 --"})
             + lines(restamped(cDmesg, journalStamp))},
        {"journalctl -k -o short-monotonic", lines(restamped(cDmesg, monotonicStamp))},
        {"the boot loader's version, environment and autoboot lines",
         lines({"Boot loader on mmcblk1boot0:", cSpl, cLoaderProper, "arch=arm", "baudrate=115200",
                "board_name=usb3board", "bootcmd=run distro_bootcmd", "bootdelay=2",
                "ver=U-Boot 2019.04-00012-g3c9a1d2 (Mar 02 2023 - 10:12:44 +0000)", "",
                "Environment size: 1722/8188 bytes", "Hit any key to stop autoboot:  2 ", cHandOver})},
        {"the boot loader's version, then dmesg", lines({cLoaderProper, cHandOver}) + lines(cDmesg)},
        {"the last boot's restart kept by the kernel, then dmesg",
         lines({"Panic#1 Part1", "[  182.911203] systemd-shutdown[1]: Sending SIGTERM to remaining processes...",
                cReset})
             + lines(cDmesg)},
        {"the boot as a log file keeps it: boot loader, kernel, init", bootLog()},
        {"BusyBox init's start lines",
         lines({"init started: BusyBox v1.31.1 (2023-03-02 10:12:44 UTC)",
                "starting pid 87, tty '': '/etc/init.d/rcS'", "Starting syslogd: OK", "Starting klogd: OK",
                "Running sysctl: OK", "Starting network: OK", "Starting dropbear sshd: OK"})},
        {"sysvinit's start lines",
         lines({"INIT: version 2.88 reloading", "INIT: Switching to runlevel: 3", "INIT: Sending processes the TERM signal",
                "Stopping syslogd/klogd: stopped syslogd (pid 212)", "Starting syslogd/klogd: done",
                "INIT: Entering runlevel: 3", "Starting OpenBSD Secure Shell server: sshd"})},
        {"systemd's start lines",
         lines({"[  OK  ] Started Journal Service.", "[\x1b[0;32m  OK  \x1b[0m] Started Serial Getty on ttyS0.",
                "[\x1b[0;32m  OK  \x1b[0m] Reached target Login Prompts.",
                "[\x1b[0;1;31mFAILED\x1b[0m] Failed to start Network Time Synchronization.",
                "         Starting Network Time Synchronization..."})},
        {"a script quoting the login prompt",
         lines({"Checking the getty on ttyS1: usb3board login: seen", "Waiting for login: done",
                "Console shows 'usb3board login: '", "TESTFIXTURE:Console shows 'usb3board login: '",
                "Last login: Thu Mar  2 10:14:01 2023 on ttyS0", "ssh login: ok"})},
        {"a kernel oops that does not restart",
         lines({"[  231.118204] Unable to handle kernel NULL pointer dereference at virtual address 00000008",
                "[  231.126377] pgd = 5e3c1a02", "[  231.129083] [00000008] *pgd=00000000",
                "[  231.132683] Internal error: Oops: 5 [#1] PREEMPT SMP ARM",
                "[  231.138011] Modules linked in: usb_f_uvc g_webcam",
                "[  231.142730] CPU: 0 PID: 412 Comm: io_test Not tainted 4.19.0 #1",
                "[  231.148671] Hardware name: Freescale i.MX6 Ultralite (Device Tree)",
                "[  231.153483] PC is at uvc_function_setup+0x2c/0x1b8 [usb_f_uvc]",
                "[  231.159342] LR is at composite_setup+0x1d4/0x1a90", "[  231.164073] ---[ end trace 3d2f6a1c0b9e8d77 ]---",
                "Segmentation fault"})},
    };
}

QVector<tcRestart> restarts()
{
    // Named at the login prompt; or at init, where the kernel announced it.
    const QStringList full = {QString(cSpl), QString(cKernelStarts), QString(cInit), QString(cLogin).trimmed()};
    // Where the kernel prints its restart line, the quotes run from that line to init's banner;
    // "full" runs instead from the first stage to the trimmed login prompt.
    const QStringList announced = {QString(cReset), QString(cSpl), QString(cKernelStarts), QString(cInit)};
    // The noise has no line end, so it joins the cSpl and cHandOver lines; that is why those cases
    // expect the noise and cSpl together as one quoted line.
    const QByteArray noisyLoader = lines(cLoaderLog).replace(cSpl, cNoise + cSpl).replace(cHandOver, cNoise + cHandOver);
    QList<QByteArray> quietKernel = cKernelLog;
    // Drops cKernelStarts so that the version line is the first kernel line and must be quoted
    // instead.
    quietKernel.removeFirst();
    // The first four kernel lines, then a panic and its reboot notice; a full boot follows in the
    // sample, and the case expects the "full" quotes.
    QList<QByteArray> panicked = cKernelLog.mid(0, 4);
    panicked << "[    1.512004] Kernel panic - not syncing: VFS: Unable to mount root fs on unknown-block(179,2)"
             << "[    1.518830] Rebooting in 5 seconds..";
    // Where the restart line follows script text on the same line, the case expects "full", not
    // "announced".
    return {
        {"the kernel announces it", lines({"TESTFIXTURE:Measuring the 5 V rail", cReset}) + bootLog() + cLogin,
         announced},
        {"a watchdog: no word from the kernel", bootLog() + cLogin, full},
        {"line feeds only", cReset + "\n" + bootLog("\n") + cLogin, announced},
        {"line noise before the boot loader", cNoise + bootLog() + cLogin,
         {QString::fromUtf8(cNoise + cSpl), QString(cKernelStarts), QString(cInit), QString(cLogin).trimmed()}},
        {"line noise on each boot loader line",
         noisyLoader + lines(cKernelLog) + lines(cInitLog) + cLogin,
         {QString::fromUtf8(cNoise + cSpl), QString(cKernelStarts), QString(cInit), QString(cLogin).trimmed()}},
        {"the kernel's word on the script's unfinished line",
         "TESTFIXTURE:Measuring the 5 V rail ... " + cReset + "\r\n" + bootLog() + cLogin, full},
        {"the kernel shows only its version", lines(cLoaderLog) + lines(quietKernel) + lines(cInitLog) + cLogin,
         {QString(cSpl), QString(quietKernel.first()), QString(cInit), QString(cLogin).trimmed()}},
        {"the boot loader without its first stage", lines(cLoaderLog.mid(2)) + lines(cKernelLog) + lines(cInitLog) + cLogin,
         {QString(cLoaderProper), QString(cKernelStarts), QString(cInit), QString(cLogin).trimmed()}},
        {"a boot that panics, then one that gets through",
         lines(cLoaderLog) + lines(panicked) + bootLog() + cLogin, full},
        {"announced, and stuck after init",
         cReset + "\r\n" + lines(cLoaderLog) + lines(cKernelLog) + lines(cInitLog.mid(0, 2)), announced},
        {"the login offered twice", bootLog() + cLogin + "\r\n" + cLogin, full},
    };
}

// Only the first occurrence of the last quote counts, so in "the login offered twice" the offset
// is that of the first prompt.
int namedAt(const tcRestart& restart)
{
    const QByteArray last = restart.quoted.last().toUtf8();
    const int at = restart.text.indexOf(last);
    const int colon = last.indexOf("login:");
    // For a login quote the offset lands just after "login:": with "usb3board login:" the colon
    // search finds 10, so the result is at + 16, before the prompt's trailing blank.
    if (colon >= 0)
        return at + colon + int(qstrlen("login:"));
    // Any other last quote, such as init's banner, is complete after the line feed that ends its
    // line.
    return restart.text.indexOf('\n', at) + 1;
}

// Seed 0 gives the text whole, seed 1 one byte per piece, and any other seed pieces of 1 to 48
// bytes drawn from the seed; a seed always gives the same cut, and the pieces joined give back the
// text. An empty text gives no pieces unless the seed is 0.
QList<QByteArray> cut(const QByteArray& text, int seed)
{
    QList<QByteArray> pieces;
    if (seed == 0)
        return {text};
    quint32 state = quint32(seed);
    for (int at = 0; at < text.size();) {
        // Unsigned arithmetic wraps modulo 2^32, so the state never overflows.
        state = state * 1103515245u + 12345u;
        // (state >> 16) % 48 lies in 0..47, so a length is 1..48; mid clips the last piece at the
        // end of the text.
        const int length = seed == 1 ? 1 : 1 + int((state >> 16) % 48);
        pieces << text.mid(at, length);
        at += length;
    }
    return pieces;
}

} // namespace tnRestartSamples
