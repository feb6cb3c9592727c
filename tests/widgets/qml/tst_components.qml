import QtQuick
import QtTest
import Miravo

Item {
    id: top
    width: 800
    height: 600

    Component { id: logoC; ChannelLogo { size: 48 } }
    Component { id: posterC; PosterCard { width: 150 } }
    Component { id: imageC; NetImage { width: 100; height: 100 } }
    Component { id: hoverC; Hoverable { width: 80; height: 40 } }
    Component { id: stripC; ProgressStrip { width: 100 } }
    Component { id: avatarC; ProfileAvatar { size: 140 } }

    function textIn(item, wanted) {
        if (!item) return false
        if (item.text === wanted && item.visible) return true
        for (let i = 0; i < item.children.length; ++i)
            if (textIn(item.children[i], wanted)) return true
        return false
    }

    TestCase {
        name: "Components"
        when: windowShown

        function test_channelInitials_data() {
            return [
                { tag: "two words, extra spaces", name: "  canal   uno  deportes ", initials: "CU" },
                { tag: "one word", name: "tve", initials: "T" },
                { tag: "blank", name: "   ", initials: "?" },
            ]
        }
        function test_channelInitials(data) {
            const logo = createTemporaryObject(logoC, top, { name: data.name, url: "" })
            compare(logo.initials, data.initials)
            verify(textIn(logo, data.initials), "initials drawn")
        }

        function test_ratingBadge_data() {
            return [
                { tag: "zero", rating: "0", badge: "" },
                { tag: "empty", rating: "", badge: "" },
                { tag: "N/A", rating: "N/A", badge: "" },
                { tag: "7.456", rating: "7.456", badge: "7.5" },
                { tag: "8", rating: "8", badge: "8.0" },
                { tag: "10", rating: "10", badge: "10" },
            ]
        }
        function test_ratingBadge(data) {
            const card = createTemporaryObject(posterC, top, { title: "Coco", rating: data.rating })
            compare(card.badge, data.badge)
            if (data.badge.length > 0) verify(textIn(card, data.badge), "badge drawn")
        }

        function test_hexColor_data() {
            return [
                { tag: "opaque red", text: "#E53935", r: 0xE5, g: 0x39, b: 0x35, a: 255 },
                { tag: "half red", text: "80E53935", r: 0xE5, g: 0x39, b: 0x35, a: 0x80 },
                { tag: "word", text: "red", r: 0x29, g: 0xC8, b: 0xFF, a: 255 },
            ]
        }
        function test_hexColor(data) {
            const c = Helpers.hexColor(data.text)
            compare(Math.round(c.r * 255), data.r)
            compare(Math.round(c.g * 255), data.g)
            compare(Math.round(c.b * 255), data.b)
            compare(Math.round(c.a * 255), data.a)
        }

        function test_prettyPhone_data() {
            return [
                { tag: "Panama", digits: "50760001234", shown: "+507 6000-1234" },
                { tag: "12 digits", digits: "507600012345", shown: "+507600012345" },
                { tag: "other country", digits: "34600111222", shown: "+34600111222" },
            ]
        }
        function test_prettyPhone(data) {
            compare(Helpers.prettyPhone(data.digits), data.shown)
        }

        function test_imagePlaceholder_data() {
            return [
                { tag: "empty", url: "" },
                { tag: "file path", url: "/tmp/poster.png" },
                { tag: "refused connection", url: "http://127.0.0.1:1/poster.png" },
            ]
        }
        function test_imagePlaceholder(data) {
            const image = createTemporaryObject(imageC, top, { url: data.url })
            wait(300)
            verify(!image.ready)
            verify(textIn(image, "movie"), "placeholder drawn")
        }

        // An address given after creation is loaded too (here it fails: the
        // failure is reported, and the placeholder stays).
        function test_imageLoadsAfterAddressChange() {
            const image = createTemporaryObject(imageC, top, { url: "" })
            ignoreWarning(new RegExp("Connection refused"))
            image.url = "http://127.0.0.1:1/later.png"
            tryVerify(() => !image.ready && textIn(image, "movie"), 3000)
            wait(300)
        }

        function test_hoverableKeys_data() {
            return [
                { tag: "Enter", key: Qt.Key_Return },
                { tag: "keypad Enter", key: Qt.Key_Enter },
                { tag: "Space", key: Qt.Key_Space },
            ]
        }
        function test_hoverableKeys(data) {
            const h = createTemporaryObject(hoverC, top)
            const taps = createTemporaryObject(spyC, top, { target: h, signalName: "tap" })
            verify(!h.active)
            h.forceActiveFocus()
            verify(h.active, "focus draws like hover")
            keyClick(data.key)
            compare(taps.count, 1)
        }

        function test_hoverableMouse() {
            const h = createTemporaryObject(hoverC, top)
            const taps = createTemporaryObject(spyC, top, { target: h, signalName: "tap" })
            const doubles = createTemporaryObject(spyC, top, { target: h, signalName: "doubleTap" })
            mouseMove(h, 10, 10)
            verify(h.hovered && h.active)
            mouseClick(h, 10, 10)
            compare(taps.count, 1)
            mouseDoubleClickSequence(h, 10, 10)
            compare(doubles.count, 1)
        }

        function test_posterFocusLikeHover() {
            const card = createTemporaryObject(posterC, top, { title: "Coco" })
            const taps = createTemporaryObject(spyC, top, { target: card, signalName: "tap" })
            card.forceActiveFocus()
            verify(card.active)
            keyClick(Qt.Key_Return)
            compare(taps.count, 1)
        }

        function test_progressClamp_data() {
            return [
                { tag: "below", value: -0.5, clamped: 0 },
                { tag: "inside", value: 0.25, clamped: 0.25 },
                { tag: "above", value: 3, clamped: 1 },
            ]
        }
        function test_progressClamp(data) {
            const strip = createTemporaryObject(stripC, top, { value: data.value })
            compare(strip.clamped, data.clamped)
        }

        function test_avatarInitial_data() {
            return [
                { tag: "empty", name: "", initial: "?" },
                { tag: "accented e", name: "élan", initial: "É" },
            ]
        }
        function test_avatarInitial(data) {
            const avatar = createTemporaryObject(avatarC, top, { name: data.name, color: "#E53935" })
            verify(textIn(avatar, data.initial), "initial drawn")
        }
    }

    Component { id: spyC; SignalSpy {} }
}
