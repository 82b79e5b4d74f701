// Profiles, as far as the page looks into them. They come from strangers, so any value may be of
// any kind; the engine is the judge of what can be played.
import example from "../../resources/example-profile.json";
import type { Failure } from "./failure";
import { texts } from "./texts";

export type Fields = Record<string, unknown>;
/** The payload of `runtime_engine_load`. */
export type Profile = Fields;
export type Orientation = keyof typeof texts.orientations;

export interface Size {
  width: number;
  height: number;
}

/** The fields that give one of a mapping's keys its role. */
export const keyRoles = [
  "shortcut",
  "up",
  "left",
  "down",
  "right",
  "changeRadiusShortcut",
  "fireShortcut",
  "resetShortcut",
];

function isFields(value: unknown): value is Fields {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export const fieldsOf = (value: unknown): Fields => (isFields(value) ? value : {});
export const recordsOf = (value: unknown): Fields[] =>
  Array.isArray(value) ? value.filter(isFields) : [];
export const numberOf = (value: unknown): number => (typeof value === "number" ? value : 0);
export const textOf = (value: unknown): string => (typeof value === "string" ? value : "");

function scenesOf(profile: Profile): Fields[] {
  return recordsOf(fieldsOf(profile.config).scenes);
}

/** Of the scene that play begins in. */
export function mappingsOf(profile: Profile): Fields[] {
  const scenes = scenesOf(profile);
  const scene = scenes.find(({ id }) => id === (profile.activeSceneId ?? null)) ?? scenes[0];
  return recordsOf(scene?.mappings);
}

/** Throws a Failure. The engine binds only `shortcuts`, which a hand-written profile may lack. */
export function checkedProfile(value: unknown): Profile {
  const profile = fieldsOf(value);
  if (scenesOf(profile).length === 0) {
    throw { code: "profile_without_scenes" } as Failure;
  }
  for (const mapping of scenesOf(profile).flatMap((scene) => recordsOf(scene.mappings))) {
    mapping.shortcuts ??= keyRoles.map((role) => mapping[role]).filter(Boolean);
  }
  return profile;
}

/** Throws a Failure. A file without a configuration holds some other JSON, not a profile. */
export function profileOfFile(value: unknown): Profile {
  if (!isFields(fieldsOf(value).config)) {
    throw { code: "profile_unreadable" } as Failure;
  }
  return checkedProfile(value);
}

export function exampleProfile(): Profile {
  const profile: Profile = JSON.parse(JSON.stringify(example));
  for (const mapping of mappingsOf(profile)) {
    mapping.description = texts.exampleMappings[textOf(mapping.id)];
  }
  return profile;
}

export const isLandscape = (orientation: Orientation) => orientation.startsWith("landscape");

/** None when the profile does not say. */
export function statedSize(profile: Profile): Size | null {
  const size = { width: numberOf(profile.deviceWidth), height: numberOf(profile.deviceHeight) };
  return size.width >= 1 && size.height >= 1 ? size : null;
}

/** The phone's screen in its pixels, as the player sees it. */
export function screenSize(profile: Profile, orientation: Orientation): Size {
  const { width, height } = statedSize(profile) ?? { width: 1080, height: 1920 };
  const [short, long] = [Math.min(width, height), Math.max(width, height)];
  return isLandscape(orientation) ? { width: long, height: short } : { width: short, height: long };
}
