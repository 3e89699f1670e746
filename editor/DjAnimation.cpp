/*
 * Animates and draws a club scene from a smoothed level, a running time, a beat phase and a
 * playing flag. advance updates these on each tick and asks for a repaint; paint only reads them
 * and rebuilds the shapes from the current size, back to front. paint and armsAt each build a
 * Figure from the same inputs, which is why the arms meet the body. The pose, crowd and label
 * functions are static and depend on their arguments alone.
 */
#include "editor/DjAnimation.h"

#include "editor/Look.h"

#include <cmath>

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr int crowdSize = 11;

    // Floor, unlike truncation, keeps the result from going negative: -0.25 gives 0.75.
    double fraction (double x) noexcept
    {
        return x - std::floor (x);
    }

    /** 1 on the beat, 0 half-way through it. */
    float pulseOf (double phase) noexcept
    {
        return 0.5f + 0.5f * std::cos (2.0f * pi * (float) phase);
    }

    /** The figure's frame: the deck's top, the shoulder line and the head, which bob with
        the beat. */
    struct Figure
    {
        // The sine's absolute value is 0 on the beat, largest half-way, and joins up from one beat
        // to the next. As y grows downward, the figure stands highest on the beat: with h 200,
        // energy 0.7 and phase 0.5, bob is 5, so the shoulders sink 2.5 px and the head 7.5.
        Figure (float w, float h, float energy, double phase)
            : cx (w / 2.0f), deckTop (0.66f * h), bob (std::abs (std::sin (pi * (float) phase)) * 0.025f * h * (energy + 0.3f)), shoulderLine (deckTop - 0.24f * h + bob / 2.0f), headRadius (0.075f * h), head (cx, shoulderLine - 0.1f * h + bob)
        {
        }

        // Members are initialised in this order, whatever the initialiser list says, and later
        // ones read earlier ones; head needs cx, shoulderLine and bob, so it stays last.
        float cx, deckTop, bob, shoulderLine, headRadius;
        juce::Point<float> head;
    };

    /** Of the two points at bone length from both shoulder and hand, the one farther out. */
    juce::Point<float> elbowFor (juce::Point<float> shoulder, juce::Point<float> hand, float bone, float cx)
    {
        const auto delta = hand - shoulder;
        // At least 1, because across divides by it even when hand and shoulder coincide.
        const float distance = std::max (delta.getDistanceFromOrigin(), 1.0f);
        const float half = distance / 2.0f;
        // Pythagoras on half the distance and one bone. With bone 5, shoulder (0, 0), hand (0, 8)
        // and cx -10, lift is 3, the candidates are (-3, 4) and (3, 4), and the second wins, 13
        // from cx against 7. The max avoids the root of a negative number when the hand is out of
        // reach.
        const float lift = std::sqrt (std::max (bone * bone - half * half, 0.0f));
        const auto middle = shoulder + delta * 0.5f;
        const juce::Point<float> across { -delta.y / distance * lift, delta.x / distance * lift };
        const auto a = middle + across;
        const auto b = middle - across;
        return std::abs (a.x - cx) >= std::abs (b.x - cx) ? a : b;
    }
}

//==============================================================================
void DjAnimation::advance (float targetLevel, double beatPosition, bool isNowPlaying, double dt)
{
    playing = isNowPlaying;
    time += dt;
    // Closes a share of the remaining gap: at dt 1/30 the share is 0.2, so from 0 toward 1 the
    // level goes 0.2, then 0.36. The cap at 1 stops a late tick from overshooting the target.
    level += (targetLevel - level) * (float) std::min (6.0 * dt, 1.0);
    phase = fraction (playing ? beatPosition : 0.9 * time);
    repaint();
}

DjAnimation::Arms DjAnimation::armsAt (float w, float h, float energy, double t, double phase, bool isPlaying)
{
    const Figure figure (w, h, energy, phase);
    const float pulse = pulseOf (phase);
    const float s = juce::jlimit (0.0f, 1.0f, (energy - 0.3f) / 0.55f);
    const float bone = 0.13f * h;
    // Half a pixel short of the straight arm, so that a clamped hand still leaves the elbow a
    // slight bend.
    const float reach = 2.0f * bone - 0.5f;

    Arms arms;
    // Smoothstep, so the lift starts and ends gently: energy up to 0.3 keeps the hands down, 0.85
    // raises them fully, and 0.4375 gives s 0.25 and a raise of about 0.16.
    arms.raise = s * s * (3.0f - 2.0f * s);

    for (size_t side = 0; side < 2; ++side)
    {
        const float sigma = side == 0 ? -1.0f : 1.0f;
        const juce::Point<float> shoulder { figure.cx + 0.085f * h * sigma, figure.shoulderLine + 3.0f };
        const float sway = isPlaying ? 0.015f * w * (float) std::sin (8.0 * t + sigma) : 0.0f;
        const juce::Point<float> resting { figure.cx + 0.2f * w * sigma + sway, figure.deckTop - 2.0f };
        // This target lies beyond the arm's reach, so at full raise the clamp below keeps only its
        // direction, and the pulse swings the arm instead of lengthening it.
        const juce::Point<float> raised { figure.cx + 0.26f * h * sigma, figure.shoulderLine - 0.34f * h - 0.05f * h * pulse * energy };

        auto hand = resting + (raised - resting) * arms.raise;
        const auto fromShoulder = hand - shoulder;
        const float distance = fromShoulder.getDistanceFromOrigin();

        if (distance > reach)
            hand = shoulder + fromShoulder * (reach / distance);

        arms.shoulder[side] = shoulder;
        arms.hand[side] = hand;
        arms.elbow[side] = elbowFor (shoulder, hand, bone, figure.cx);
    }

    return arms;
}

bool DjAnimation::crowdArmRaised (int k, float energy) noexcept
{
    // The remainder scatters thresholds from 0 to 0.9 along the row, so arms don't go up from left
    // to right; k 10 repeats k 0. At energy 0.8 the limit is 0.45, which raises 0, 2, 3, 6, 9 and
    // 10. At energy 1 members 1, 4 and 7 still keep theirs down.
    return energy - 0.35f > (float) ((37 * k) % 10) / 10.0f;
}

juce::String DjAnimation::energyText (float energy)
{
    return "ENERGY " + juce::String (juce::roundToInt (100.0f * energy)) + "%";
}

//==============================================================================
void DjAnimation::paint (juce::Graphics& g)
{
    const auto& theme = ui::currentTheme();
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float e = level;
    // Angles from the time are taken in double: a window left open for hours would lose
    // the motion's smoothness in float.
    const double t = time;
    const float pulse = pulseOf (phase);
    const Figure figure (w, h, e, phase);
    const float cx = figure.cx;

    {
        // Restores the clip at the end of this block, so the label drawn after it is not cut by
        // the rounded corners.
        juce::Graphics::ScopedSaveState clipped (g);
        juce::Path clip;
        clip.addRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
        g.reduceClipRegion (clip);

        g.setGradientFill (juce::ColourGradient::vertical (theme.panel.brighter (0.05f), 0.0f, theme.bg, h));
        g.fillRect (0.0f, 0.0f, w, h);

        for (int i = 0; i < 5; ++i)
        {
            const float apex = (0.1f + 0.2f * (float) i) * w;
            const float foot = apex + 0.25f * w * (float) std::sin ((0.5 + 0.6 * e) * t + 1.3 * i);
            juce::Path beam;
            beam.addTriangle (apex, 0.0f, foot - 0.08f * w, h, foot + 0.08f * w, h);
            const auto hue = (float) fraction (0.02 * time + 0.55 + 0.08 * i);
            g.setColour (juce::Colour::fromHSV (hue, 0.7f, 1.0f, (0.6f + 0.4f * pulse) * 0.2f * e + 0.03f));
            g.fillPath (beam);
        }

        // The figure: a trapezoid body with its head, and two-bone arms.
        juce::Path body;
        body.startNewSubPath (cx - 0.1f * h, figure.shoulderLine);
        body.lineTo (cx + 0.1f * h, figure.shoulderLine);
        body.lineTo (cx + figure.headRadius, figure.deckTop + 4.0f);
        body.lineTo (cx - figure.headRadius, figure.deckTop + 4.0f);
        body.closeSubPath();
        body.addEllipse (juce::Rectangle<float> (2.0f * figure.headRadius, 2.0f * figure.headRadius).withCentre (figure.head));

        const auto arms = armsAt (w, h, e, time, phase, playing);
        juce::Path armPaths;

        for (size_t side = 0; side < 2; ++side)
        {
            armPaths.startNewSubPath (arms.shoulder[side]);
            armPaths.lineTo (arms.elbow[side]);
            armPaths.lineTo (arms.hand[side]);
            armPaths.addEllipse (juce::Rectangle<float> (0.06f * h, 0.06f * h).withCentre (arms.hand[side]));
        }

        const auto outlineAlpha = (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((0.45f + 0.45f * e) * 255.0f));
        const juce::PathStrokeType limbs (0.065f * h, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
        g.setColour (juce::Colour (0xffe2e8f0).withAlpha (outlineAlpha));
        // The wide light strokes must come before the narrower ones in the panel colour, which
        // leave a rim of 0.01 * h on each side. The body's fill likewise covers the inner half of
        // its outline.
        g.strokePath (armPaths, limbs);
        g.strokePath (body, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

        g.setColour (theme.panelHi);
        g.strokePath (armPaths, juce::PathStrokeType (0.045f * h, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.fillPath (body);

        // Headphones over the top of the head.
        const float r = figure.headRadius;
        juce::Path band;
        // Angles run clockwise from the top, so the band reaches about 109 degrees down each side,
        // to the ear cups.
        band.addCentredArc (cx, figure.head.y, 1.15f * r, 1.15f * r, 0.0f, -1.9f, 1.9f, true);
        g.setColour (theme.accent);
        g.strokePath (band, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        g.fillRoundedRectangle (cx - 1.3f * r, figure.head.y - 0.3f * r, 0.45f * r, 0.8f * r, 2.0f);
        g.fillRoundedRectangle (cx + 0.85f * r, figure.head.y - 0.3f * r, 0.45f * r, 0.8f * r, 2.0f);

        // The deck, its top edge flashing on the beat, and the turntables.
        const float deckTop = figure.deckTop;
        g.setColour (theme.bg.darker (0.4f));
        g.fillRoundedRectangle (cx - 0.36f * w, deckTop, 0.72f * w, 0.22f * h, 4.0f);
        g.setColour (theme.accent.withAlpha (0.4f + 0.6f * e * pulse));
        g.fillRect (cx - 0.36f * w, deckTop, 0.72f * w, std::min (0.22f * h, 2.5f));

        const auto spin = (float) std::fmod (playing ? 5.0 * t : 0.6 * t, 2.0 * juce::MathConstants<double>::pi);

        for (const float sigma : { -1.0f, 1.0f })
        {
            const juce::Point<float> centre { cx + 0.2f * w * sigma, deckTop };
            g.setColour (theme.outline);
            g.fillEllipse (juce::Rectangle<float> (0.16f * w, 0.05f * h).withCentre (centre));
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 178));
            const juce::Point<float> dot { centre.x + 0.35f * 0.16f * w * std::cos (spin), deckTop + 0.35f * 0.05f * h * std::sin (spin) };
            g.fillEllipse (juce::Rectangle<float> (4.0f, 4.0f).withCentre (dot));
        }

        // The crowd, arms going up one after another as the energy rises.
        g.setColour (juce::Colour (0xff050608));

        for (int k = 0; k < crowdSize; ++k)
        {
            const float x = ((float) k + 0.5f) * w / (float) crowdSize;
            // The offset of 0.7 per member turns the bounce into a wave along the row; its height
            // scales with e, so at 0 the crowd stands still.
            const float y = 0.93f * h - std::abs (std::sin (pi * (float) phase + 0.7f * (float) k)) * 0.03f * h * e;

            if (crowdArmRaised (k, e))
                g.drawLine (x + 0.03f * h, y + 0.05f * h, x + 0.06f * h + 0.03f * h * (float) std::sin (3.0 * t + k), y - 0.14f * h, 0.035f * h);

            g.fillEllipse (juce::Rectangle<float> (0.1f * h, 0.1f * h).withCentre ({ x, y }));
            g.fillEllipse (x - 0.08f * h, y + 0.04f * h, 0.16f * h, 0.2f * h);
        }
    }

    g.setColour (theme.dimText);
    g.setFont (ui::bodyFont (10.0f, juce::Font::bold));
    g.drawText (energyText (e), juce::Rectangle<float> (8.0f, 5.0f, std::max (w - 16.0f, 0.0f), std::max (h - 10.0f, 0.0f)), juce::Justification::topLeft, true);
}
