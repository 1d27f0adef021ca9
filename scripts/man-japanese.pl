#!/usr/bin/perl
# Readies a manual page that scdoc wrote for every locale man renders it in. Reads the page
# (roff, UTF-8) on standard input and writes it with two changes for its Japanese text:
# - a break point (\:) after each Japanese character in the text, so that a line may break
#   inside a Japanese sentence, which has no blanks to break at; never before a character that
#   may not begin a line (、。）」 and the like) nor after one that may not end it (（「 and the
#   like); but not in the NAME section, whose line whatis reads as it is written. (groff's own
#   Japanese rules, ja.tmac, make troff 1.22 loop without end on some narrow lines, so they are
#   not used.)
# - after the .TH line, for every Japanese or full-width character in the page, a fallback
#   (.fchar) that a device without its glyph draws instead (man's -Tascii or -Tlatin1, under the
#   C locale or another that is not UTF-8): a full-width form of an ASCII character (０, ＠, －)
#   falls back to that character and the long vowel mark ー to a dash, every other one to
#   nothing, so that such a device shows the English that the page puts beside each Japanese
#   text, with no warning for each glyph it lacks. A device that has the glyph (-Tutf8) never
#   uses the fallback.
# Usage: man-japanese.pl <page.1 >page-ready.1
use strict;
use utf8;
use warnings;

binmode STDIN, ':encoding(UTF-8)';
binmode STDOUT, ':encoding(UTF-8)';
my @page = <STDIN>;

my $japanese = qr/[\x{3000}-\x{30FF}\x{4E00}-\x{9FFF}\x{FF00}-\x{FFEF}]/;
# Where a break may follow: kana, kanji and Japanese punctuation (not a full-width digit or
# letter, which belongs to its word).
my $breakable = qr/[\x{3000}-\x{30FF}\x{4E00}-\x{9FFF}\x{FF01}-\x{FF0F}\x{FF1A}-\x{FF20}\x{FF3B}-\x{FF40}\x{FF5B}-\x{FF65}]/;
my $no_break_before = qr/[、。，．・：；？！）〕］｝」』】ぁぃぅぇぉっゃゅょァィゥェォッャュョー]/;
my $no_break_after = qr/[（〔［｛「『【]/;

my %characters;
my $section = 0;  # the number of the section a line is in; the first is NAME
for my $line (@page) {
  $characters{$_} = 1 for $line =~ /($japanese)/g;
  $section++ if $line =~ /^\.SH /;
  next if $line =~ /^[.']/;  # a request: its arguments stay as written
  next if $section == 1;     # the name line stays as written, for whatis (lexgrog)
  $line =~ s/((?!$no_break_after)$breakable)(?=.)(?!$no_break_before)/$1\\:/g;
}

my @requests;
for my $character (sort keys %characters) {
  my $code = ord $character;
  my $fallback = '\&';
  if ($code >= 0xFF01 && $code <= 0xFF5E) {
    $fallback = chr($code - 0xFEE0);
    $fallback = '\e' if $fallback eq '\\';
  } elsif ($code == 0x30FC) {
    $fallback = '-';
  }
  push @requests, sprintf(".fchar \\[u%04X] %s\n", $code, $fallback);
}

my $placed = 0;
for my $line (@page) {
  print $line;
  if (!$placed && $line =~ /^\.TH /) {
    print @requests;
    $placed = 1;
  }
}
die "man-japanese.pl: the page has no .TH line\n" unless $placed;
